// Report components TQuickRep, TQRBand, TQRLabel and TQRShape: a page laid out in millimetres and drawn.
#include "report/QuickRep.h"

#include "platform/DurableFile.h"
#include "platform/FileLock.h"
#include "platform/Leftovers.h"
#include "platform/Spooler.h"
#include "report/PreviewWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QMetaMethod>
#include <QPageSize>
#include <QPainter>
#include <QScopeGuard>
#include <QTemporaryFile>
#include <QTextLayout>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <memory>

namespace {

// A PDF is drawn into a hidden file beside its target and renamed over it
// only once complete: a print that fails halfway (a full disk) leaves the
// earlier file as it was, and no part of a receipt behind.
class PdfBeside
{
public:
    explicit PdfBeside(QPrinter& printer) : printer_(printer), target_(printer.outputFileName())
    {
        const QFileInfo info(target_);
        if (info.exists()) {
            // A file the user may not write is not replaced behind his back.
            QFile existing(target_);
            if (!existing.open(QIODevice::WriteOnly | QIODevice::Append))
                throw EPrintError(QDir::toNativeSeparators(target_) + QStringLiteral(": ") + existing.errorString());
        }
        // What a window killed while drawing here left.
        const QString prefix = u'.' + info.fileName() + u'-';
        Platform::RemoveLeftovers(info.absolutePath(), prefix);
        // Held from the moment it is made, so that no other window takes it
        // for a leftover; made again if one did between.
        QString why;
        for (int attempt = 0; attempt < 10 && !hold_; ++attempt) {
            {
                // A name of its own, and then no handle on it: Windows' Qt
                // keeps a temporary file open until the object goes, and
                // Windows renames no file that is open.
                QTemporaryFile reserved(info.absoluteDir().filePath(prefix + QStringLiteral("XXXXXX")));
                if (!reserved.open())
                    throw EPrintError(QDir::toNativeSeparators(target_) + QStringLiteral(": ") +
                                      reserved.errorString());
                reserved.setAutoRemove(false);
                partial_ = reserved.fileName();
            }
            hold_ = std::make_unique<Platform::FileLock>(partial_, true);
            if (!hold_->Held() || !QFileInfo::exists(partial_)) {
                why = hold_->Held() ? QString::fromLocal8Bit(std::strerror(ENOENT)) : hold_->Error();
                hold_.reset();
            }
        }
        if (!hold_)
            throw EPrintError(QDir::toNativeSeparators(target_) + QStringLiteral(": ") + why);
        printer_.setOutputFileName(partial_);
    }
    ~PdfBeside()
    {
        printer_.setOutputFileName(target_);
        hold_.reset();
        if (!placed_)
            QFile::remove(partial_);
    }
    PdfBeside(const PdfBeside&) = delete;
    PdfBeside& operator=(const PdfBeside&) = delete;

    // The complete PDF put in place of the target. Throws EPrintError, the
    // target untouched.
    void PutInPlace()
    {
        if (!IsCompletePdf(partial_)) {
            // A folder with no room left is the usual reason, and the one
            // the user can act on.
            if (Platform::LittleRoomIn(QFileInfo(target_).absolutePath(), qint64(1024) * 1024))
                throw EPrintError(TQuickRep::tr("%1: the PDF could not be written (the disk is full).")
                                      .arg(QDir::toNativeSeparators(target_)));
            throw EPrintError(
                TQuickRep::tr("%1: the PDF could not be written in full.").arg(QDir::toNativeSeparators(target_)));
        }
        Platform::GivePermissions(partial_, target_);
        QString why;
        if (!Platform::RenameOver(partial_, target_, why))
            throw EPrintError(QDir::toNativeSeparators(target_) + QStringLiteral(": ") + why);
        placed_ = true;
        Platform::SyncFolder(QFileInfo(target_).absolutePath());
    }

private:
    QPrinter& printer_;
    const QString target_;
    QString partial_;
    std::unique_ptr<Platform::FileLock> hold_;
    bool placed_ = false;
};

// A text of a few lines is drawn whole, as it is seen whole.
constexpr qsizetype DrawnWhole = 2048;

// A device of 96 dots per inch, where report pixels are device pixels.
const QPaintDevice& ReferenceDevice()
{
    static const QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(96 / 0.0254));
        image.setDotsPerMeterY(qRound(96 / 0.0254));
        return image;
    }();
    return device;
}

} // namespace

TQRPrintable::TQRPrintable(TQRBand* band, const QString& name) : QObject(band)
{
    setObjectName(name);
    band->Add(this);
}

TQRLabel::TQRLabel(TQRBand* band, const QString& name) : TQRPrintable(band, name), caption_(name)
{
    const auto* report = qobject_cast<const TQuickRep*>(band->parent());
    font_ = report ? report->Font() : QFont();
}

void TQRLabel::SetCaption(const QString& caption)
{
    caption_ = caption;
    visibleKnown_ = false;
    visibleCaption_.clear();
    FitToText();
}

void TQRLabel::SetFont(const QFont& font)
{
    font_ = font;
    deviceFontDpi_ = 0;
    advances_.clear();
    visibleKnown_ = false;
    sizedKnown_ = false;
    FitToText();
}

void TQRLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    visibleKnown_ = false;
    sizedKnown_ = false;
    FitToText();
}

void TQRLabel::SetSmallestPointSize(qreal points)
{
    smallest_ = points;
    sizedKnown_ = false;
}

bool TQRLabel::MayShrink(const QString& text) const
{
    // A text of more than a few lines fits at no size that is still read.
    return smallest_ > 0 && smallest_ < font_.pointSizeF() && !autoSize_ && text.size() <= DrawnWhole;
}

const TQRLabel::Sized& TQRLabel::SizeFor(const QString& text) const
{
    const QRect box = Bounds();
    if (sizedKnown_ && sizedBox_ == box && sizedText_ == text)
        return sized_;
    const qreal regular = font_.pointSizeF();
    sized_ = {regular, FitsAtFontSize(text)};
    if (!sized_.fits) {
        // A pixel of the page at a time: fonts are drawn at whole pixel
        // sizes, so a finer step draws the same.
        constexpr qreal Step = 72.0 / 96.0;
        QFont font = font_;
        sized_ = {smallest_, false};
        for (qreal points = regular - Step; points > smallest_ - Step / 2; points -= Step) {
            font.setPointSizeF(std::max(points, smallest_));
            if (FitsInFont(font, text)) {
                sized_ = {font.pointSizeF(), true};
                break;
            }
        }
    }
    sizedKnown_ = true;
    sizedBox_ = box;
    sizedText_ = text;
    return sized_;
}

qreal TQRLabel::PointSizeFor(const QString& text) const
{
    return MayShrink(text) ? SizeFor(text).points : font_.pointSizeF();
}

const QString& TQRLabel::VisibleText(const QString& text) const
{
    constexpr qsizetype LongestLaidOut = LongestShown;
    if (text.size() <= DrawnWhole)
        return text;
    const QRect box = Bounds();
    if (visibleKnown_ && visibleBox_ == box && visibleSource_ == text)
        return visibleCaption_;

    // Lines are broken greedily, so the lines of the start of the text are
    // the lines of the whole text. The start is long enough once a line
    // below the box ends inside it: that line is room for a resolution that
    // breaks a little differently. The first guess is the box's lines and
    // one more, each twice as long as lines of average letters.
    const QFontMetricsF metrics(font_, &ReferenceDevice());
    const qsizetype lines = qsizetype(box.height() / metrics.lineSpacing()) + 2;
    qsizetype length = std::max<qsizetype>(64, lines * qsizetype(2 * box.width() / metrics.averageCharWidth()));
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    for (;;) {
        length = std::min({length, text.size(), LongestLaidOut});
        QString start = text.left(length);
        start.replace(u'\n', QChar::LineSeparator);
        QTextLayout layout(start, font_, &ReferenceDevice());
        layout.setTextOption(option);
        layout.beginLayout();
        qreal y = 0;
        qsizetype end = -1;
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(box.width());
            line.setPosition(QPointF(0, y));
            y += line.height();
            if (line.y() >= box.height()) {
                end = line.textStart() + line.textLength();
                break;
            }
        }
        layout.endLayout();
        if (end >= 0 && end < start.size()) {
            visibleCaption_ = text.left(end);
            break;
        }
        if (length == text.size() || length == LongestLaidOut) {
            visibleCaption_ = text.left(length);
            break;
        }
        length *= 2;
    }
    visibleKnown_ = true;
    visibleBox_ = box;
    visibleSource_ = text;
    return visibleCaption_;
}

QRect TQRLabel::Bounds() const
{
    const QRect box = TQRPrintable::Bounds();
    if (!autoSize_)
        return box;
    if (!fitted_) {
        const QSizeF size = QFontMetricsF(font_, &ReferenceDevice()).size(0, caption_);
        fittedSize_ = QSize(int(std::ceil(size.width())), int(std::ceil(size.height())));
        fitted_ = true;
    }
    return QRect(box.topLeft(), fittedSize_);
}

void TQRLabel::Paint(QPainter& painter) const
{
    PaintText(painter, VisibleText(caption_));
}

void TQRLabel::PaintShown(QPainter& painter, const QString& text) const
{
    PaintText(painter, VisibleText(text));
}

void TQRLabel::PaintCopy(QPainter& painter, int copy) const
{
    if (copy < 0 || copyCaptions_.isEmpty())
        Paint(painter);
    else
        PaintText(painter, copyCaptions_.value(copy));
}

void TQRLabel::PaintText(QPainter& painter, const QString& text) const
{
    if (text.isEmpty())
        return;
    const int alignment = alignment_ == TQRAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    // Painting is in report pixels, scaled to the device; a font's point
    // size is resolved against the device's resolution, so it is scaled back
    // to keep its size in points. Made once per resolution: a page of a
    // batch draws every label again.
    const int dpi = painter.device()->logicalDpiY();
    if (deviceFontDpi_ != dpi) {
        deviceFont_ = font_;
        deviceFont_.setPointSizeF(font_.pointSizeF() * 96.0 / dpi);
        deviceFontDpi_ = dpi;
    }
    const QFont* font = &deviceFont_;
    QFont smaller;
    if (const qreal points = PointSizeFor(text); points != font_.pointSizeF()) {
        smaller = font_;
        smaller.setPointSizeF(points * 96.0 / dpi);
        font = &smaller;
    }
    // The band saves the painter once for all its items, so labels of one
    // font in a row share the painter's font and the font engine it found:
    // finding it again takes a lock that every thread drawing text shares.
    if (painter.font() != *font)
        painter.setFont(*font);
    painter.setPen(colour_);
    // Qt clips text that does not fit to the rectangle it is given.
    painter.drawText(QRectF(Bounds()), alignment | Qt::AlignTop | Qt::TextWordWrap, text);
}

TQRShape::TQRShape(TQRBand* band, const QString& name) : TQRPrintable(band, name) {}

void TQRShape::Paint(QPainter& painter) const
{
    // Lines run along pixel rows and columns as on the screen: a line on
    // row y covers y to y + 1, so its centre lies at y + 0.5.
    const QRect box = Bounds();
    const double left = box.left() + 0.5;
    const double right = box.left() + box.width() - 0.5;
    const double top = box.top() + 0.5;
    const double bottom = box.top() + box.height() - 0.5;

    painter.setPen(QPen(QBrush(Qt::black), 1.0, PenStyle, Qt::FlatCap, Qt::MiterJoin));
    switch (Shape) {
    case TQRShapeType::Rectangle:
        if (BrushStyle != Qt::NoBrush)
            painter.fillRect(box, QBrush(Qt::white, BrushStyle));
        painter.drawRect(QRectF(QPointF(left, top), QPointF(right, bottom)));
        break;
    case TQRShapeType::TopAndBottom:
        painter.drawLine(QPointF(box.left(), top), QPointF(box.left() + box.width(), top));
        painter.drawLine(QPointF(box.left(), bottom), QPointF(box.left() + box.width(), bottom));
        break;
    case TQRShapeType::HorLine: {
        const double middle = box.top() + box.height() / 2 + 0.5;
        painter.drawLine(QPointF(box.left(), middle), QPointF(box.left() + box.width(), middle));
        break;
    }
    }
}

TQRBand::TQRBand(TQuickRep* report, const QString& name, QSize size, TQRBandType type)
    : QObject(report), size_(size), type_(type)
{
    setObjectName(name);
    report->Add(this);
}

void TQRBand::Paint(QPainter& painter, int copy, const TQRTexts& texts) const
{
    painter.save();
    painter.fillRect(QRect(QPoint(0, 0), size_), Qt::white);
    for (const TQRPrintable* item : items_) {
        const QString* shown = nullptr;
        if (const TQRLabel* label = item->AsLabel())
            for (const auto& [which, text] : texts)
                if (which == label) {
                    shown = &text;
                    break;
                }
        if (shown)
            item->AsLabel()->PaintShown(painter, *shown);
        else
            item->PaintCopy(painter, copy);
    }
    painter.restore();
}

TQuickRep::TQuickRep(QObject* parent, const QString& name)
    : QObject(parent),
      pageLayout_(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter),
      font_(QStringLiteral("Arial"), 10)
{
    setObjectName(name);
    font_.setStyleHint(QFont::SansSerif);
    // The same line breaks on the screen, on paper and in a file.
    font_.setHintingPreference(QFont::PreferNoHinting);
}

TQuickRep::~TQuickRep()
{
    delete preview_;
}

void TQuickRep::SetupPrinter(QPrinter& printer) const
{
    // Paper and orientation only: the report keeps its margins to itself and
    // paints from the paper's edge, so a printer whose unprintable border is
    // wider than a margin still takes the page.
    printer.setPageSize(pageLayout_.pageSize());
    printer.setPageOrientation(pageLayout_.orientation());
    printer.setFullPage(true);
    printer.setCopyCount(PrinterSettings.Copies);
    if (PrinterSettings.FirstPage == 0 && PrinterSettings.LastPage == 0) {
        printer.setPrintRange(QPrinter::AllPages);
        printer.setFromTo(0, 0);
    } else {
        printer.setPrintRange(QPrinter::PageRange);
        printer.setFromTo(PrinterSettings.FirstPage, PrinterSettings.LastPage);
    }
    printer.setDuplex(PrinterSettings.Duplex);
    printer.setPaperSource(PrinterSettings.OutputBin);
    printer.setDocName(reportTitle_);
}

bool TQuickRep::TwoCopiesFit(const QPageLayout& page) const
{
    double tallest = 0;
    for (const TQRBand* band : bands_)
        if (band->Type() == TQRBandType::Title)
            tallest = std::max(tallest, double(band->Size().height()));
    const double top = page.margins(QPageLayout::Millimeter).top() / MillimetresPerPixel;
    const double half = page.fullRect(QPageLayout::Millimeter).height() / MillimetresPerPixel / 2;
    return top + tallest <= half;
}

void TQuickRep::RenderPage(QPainter& painter, int page) const
{
    if (pageSource_.Paint)
        pageSource_.Paint(painter, page);
    else
        RenderBands(painter, copiesPerSheet_, pageLayout_, {});
}

void TQuickRep::RenderBands(QPainter& painter, int copiesPerSheet, const QPageLayout& page, const TQRTexts& texts) const
{
    const QPaintDevice& device = *painter.device();
    const QMarginsF margins = page.margins(QPageLayout::Millimeter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(device.logicalDpiX() / 96.0, device.logicalDpiY() / 96.0);
    const double left = margins.left() / MillimetresPerPixel;
    const double top = margins.top() / MillimetresPerPixel;
    // Each copy takes an equal part of the sheet, placed in it as the first
    // copy is placed on the sheet; the cut lies where two parts meet.
    const int copies = copiesPerSheet == 2 && TwoCopiesFit(page) ? 2 : 1;
    const double part = page.fullRect(QPageLayout::Millimeter).height() / MillimetresPerPixel / copies;
    for (int copy = 0; copy < copies; ++copy) {
        for (const TQRBand* band : bands_) {
            if (band->Type() != TQRBandType::Title)
                continue;
            painter.save();
            painter.translate(left, top + copy * part);
            band->Paint(painter, copies > 1 ? copy : -1, texts);
            painter.restore();
        }
    }
    for (int cut = 1; cut < copies; ++cut) {
        for (const TQRBand* band : bands_) {
            if (band->Type() != TQRBandType::Cut)
                continue;
            painter.save();
            painter.translate(left, cut * part - band->Size().height() / 2.0);
            band->Paint(painter);
            painter.restore();
        }
    }
    painter.restore();
}

void TQuickRep::Print(QPrinter& printer) const
{
    if (printer.outputFormat() != QPrinter::PdfFormat) {
        PrintPainted(printer, PageCount(), [this](QPainter& painter, int page) { RenderPage(painter, page); });
        return;
    }
    PdfBeside pdf(printer);
    PrintPainted(printer, PageCount(), [this](QPainter& painter, int page) { RenderPage(painter, page); });
    pdf.PutInPlace();
}

void TQuickRep::PrintPages(QPrinter& printer, int pageCount, const std::function<void(int page)>& preparePage) const
{
    PrintPainted(printer, pageCount, [&](QPainter& painter, int page) {
        if (preparePage)
            preparePage(page);
        Render(painter);
    });
}

void TQuickRep::PrintPainted(QPrinter& printer, int pageCount,
                             const std::function<void(QPainter& painter, int page)>& paint) const
{
    SetupPrinter(printer);
    // Full page on every system: Qt's Windows engine puts the origin at the
    // corner of the printer's margins even in full-page mode, which moved the
    // receipt by the printer's unprintable border there; with no margins its
    // origin is the paper's corner, as it is on Linux. The printer's margins
    // (which its page set-up shows) are given back afterwards.
    const QMarginsF margins = printer.pageLayout().margins();
    const QPageLayout::Unit units = printer.pageLayout().units();
    printer.setPageMargins(QMarginsF(), units);
    const auto restore = qScopeGuard([&] { printer.setPageMargins(margins, units); });
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        // Qt does not say why a file cannot be written; the system does.
        QFile file(printer.outputFileName());
        if (!file.open(QIODevice::WriteOnly))
            throw EPrintError(QDir::toNativeSeparators(printer.outputFileName()) + QStringLiteral(": ") +
                              file.errorString());
    }

    const Platform::SpoolerWatch spooler;
    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrintError(TQuickRep::tr("Could not print on \"%1\".").arg(printer.printerName()));
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0 && !printer.newPage()) {
            painter.end();
            throw EPrintError(TQuickRep::tr("Could not go on printing on \"%1\".").arg(printer.printerName()));
        }
        paint(painter, page);
    }
    const bool ended = painter.end();
    if (!toFile) {
        if (const QString refusal = Platform::SpoolerRefusal(); !refusal.isEmpty())
            throw EPrintError(printer.printerName() + QStringLiteral(": ") + refusal);
    }
    if (!ended)
        throw EPrintError(TQuickRep::tr("Could not finish printing on \"%1\".").arg(printer.printerName()));
}

TQRPreviewPages TQuickRep::PreviewPages() const
{
    TQRPreviewPages pages;
    pages.PageCount = PageCount();
    pages.Paint = [this](QPainter& painter, int page) { RenderPage(painter, page - 1); };
    pages.Title = reportTitle_;
    pages.CopiesPerSheet = copiesPerSheet_;
    pages.TwoCopiesFit = TwoCopiesFit();
    if (pageSource_.Save) {
        pages.PreparedSuffix = pageSource_.PreparedSuffix;
        pages.PreparedDescription = pageSource_.PreparedDescription;
    }
    pages.CanOpen = bool(pageSource_.Open);
    return pages;
}

void TQuickRep::SavePrepared(const QString& path) const
{
    if (pageSource_.Save)
        pageSource_.Save(path);
}

void TQuickRep::OpenPrepared(const QString& path)
{
    // Opening hands the report a new page source, this one among what it
    // replaces: the call runs on a copy.
    if (const auto open = pageSource_.Open)
        open(path);
}

namespace {

std::function<void(const QString& message)>& ErrorReporter()
{
    static std::function<void(const QString& message)> reporter;
    return reporter;
}

TQuickRep::TPreviewMaker& PreviewMaker()
{
    static TQuickRep::TPreviewMaker maker;
    return maker;
}

} // namespace

void TQuickRep::SetErrorReporter(std::function<void(const QString& message)> reporter)
{
    ErrorReporter() = std::move(reporter);
}

void TQuickRep::SetPreviewMaker(TPreviewMaker maker)
{
    PreviewMaker() = std::move(maker);
}

void TQuickRep::ReportError(const QString& message)
{
    if (ErrorReporter())
        ErrorReporter()(message);
}

void TQuickRep::RefreshPreview()
{
    if (!preview_)
        return;
    SetupPrinter(preview_->Printer());
    preview_->Refresh(PreviewPages());
}

TQRPreviewWindow* TQuickRep::CreatePreview()
{
    if (!PreviewMaker())
        return nullptr;
    TQRPreviewWindow* preview = PreviewMaker()(PreviewPages(), qobject_cast<QWidget*>(parent()));
    SetupPrinter(preview->Printer());
    connect(preview, &TQRPreviewWindow::Issued, this, &TQuickRep::Issued);
    connect(preview, &TQRPreviewWindow::Failed, this, &TQuickRep::ReportError);
    connect(preview, &TQRPreviewWindow::PrintRequested, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&TQuickRep::PrintRequested)))
            emit PrintRequested();
        else
            PrintFromPreview();
    });
    connect(preview, &TQRPreviewWindow::SaveRequested, this, [this] {
        if (isSignalConnected(QMetaMethod::fromSignal(&TQuickRep::SaveRequested)))
            emit SaveRequested();
        else
            SaveFromPreview();
    });
    connect(preview, &TQRPreviewWindow::OpenRequested, this, [this](const QString& path) {
        if (!preview_ || !pageSource_.Open)
            return;
        try {
            OpenPrepared(path);
        } catch (const Exception& error) {
            preview_->NotOpened(error.Message());
            return;
        }
        RefreshPreview();
        preview_->Opened(path);
    });
    connect(preview, &TQRPreviewWindow::PageLayoutChosen, this, [this](const QPageLayout& layout) {
        SetPageLayout(layout);
        RefreshPreview();
    });
    connect(preview, &TQRPreviewWindow::CopiesPerSheetChosen, this, [this](int copies) {
        SetCopiesPerSheet(copies);
        RefreshPreview();
    });
    connect(preview, &TQRPreviewWindow::PrinterChosen, this, [this](const QPrinter& printer) {
        PrinterSettings.Copies = printer.copyCount();
        PrinterSettings.Duplex = printer.duplex();
        const bool range = printer.printRange() == QPrinter::PageRange;
        PrinterSettings.FirstPage = range ? printer.fromPage() : 0;
        PrinterSettings.LastPage = range ? printer.toPage() : 0;
    });
    return preview;
}

void TQuickRep::PrintFromPreview(const TIssue& issue)
{
    if (!preview_)
        return;
    // A preview may outlive a question's answer by a closing owner.
    const QPointer<TQRPreviewWindow> preview = preview_;
    SetupPrinter(preview->Printer());
    if (!preview->ChoosePrinter() || !preview)
        return;
    QPrinter& printer = preview->Printer();
    preview->Deliver([&] {
        const auto print = [&] { Print(printer); };
        if (issue)
            return issue(print);
        print();
        return true;
    });
    // A paper chosen in the print dialog is not the report's: the page
    // set-up starts from the report's page again.
    if (preview)
        SetupPrinter(preview->Printer());
}

void TQuickRep::SaveFromPreview(const TIssue& issue)
{
    if (!preview_)
        return;
    const QPointer<TQRPreviewWindow> preview = preview_;
    const std::optional<TQRSaveChoice> choice = preview->ChooseSaveFile();
    if (!choice || !preview)
        return;
    if (choice->Prepared) {
        preview->SavePrepared([&] { SavePrepared(choice->Path); }, choice->Path);
        return;
    }
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(choice->Path);
    preview->Deliver(
        [&] {
            const auto print = [&] { Print(pdf); };
            if (issue)
                return issue(print);
            print();
            return true;
        },
        choice->Path);
}

void TQuickRep::Preview()
{
    // The window is built once and shown again for every preview.
    if (!preview_)
        preview_ = CreatePreview();
    TQRPreviewWindow* preview = preview_;
    if (!preview)
        return;
    RefreshPreview();
    if (preview->isVisible()) {
        preview->raise();
        preview->activateWindow();
        return;
    }
    QEventLoop loop;
    connect(preview, &TQRPreviewWindow::Closed, &loop, &QEventLoop::quit);
    connect(preview, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    preview->show();
    preview->activateWindow();
    loop.exec();
}

void TQuickRep::RedrawPreview()
{
    if (TQRPreviewWindow* preview = PreviewWindow())
        preview->Refresh(PreviewPages());
}

TQRPreviewWindow* TQuickRep::PreviewWindow() const
{
    return preview_ && preview_->isVisible() ? preview_.data() : nullptr;
}

bool TQRLabel::FitsAtAGlance(const QString& text) const
{
    // Latin letters and signs, whose advances are kept.
    constexpr char16_t Kept = 0x250;
    const QRectF box(Bounds());
    if (advances_.empty()) {
        const QFontMetricsF metrics(font_, &ReferenceDevice());
        lineHeight_ = metrics.height();
        advances_.resize(Kept);
        for (char16_t c = 0; c < Kept; ++c)
            advances_[c] = metrics.horizontalAdvance(QChar(c));
    }
    const int lines = int(box.height() / lineHeight_);
    if (lines < 1)
        return false;
    // Kerning and shaping change a line's width by far less than this.
    const auto roomy = [](qreal width) { return width * 1.02 + 2; };
    qreal width = 0;
    qreal word = 0;
    qreal longestWord = 0;
    for (const QChar c : text) {
        if (c.unicode() >= Kept || c.unicode() < 0x20)
            return false;
        const qreal advance = advances_[c.unicode()];
        width += advance;
        word = c == u' ' ? 0 : word + advance;
        longestWord = std::max(longestWord, word);
    }
    // Breaking a line between words leaves at most a word and its space
    // unused at its end.
    const qreal lost = roomy(longestWord + advances_[u' ']);
    return roomy(longestWord) <= box.width() && roomy(width) + (lines - 1) * lost <= lines * box.width();
}

bool TQRLabel::Fits(const QString& text) const
{
    if (autoSize_)
        return true;
    return MayShrink(text) ? SizeFor(text).fits : FitsAtFontSize(text);
}

bool TQRLabel::FitsAtFontSize(const QString& text) const
{
    // Most texts are one short line: their letters' advances summed tell it
    // without laying the text out (which a batch would do for every row).
    if (FitsAtAGlance(text))
        return true;
    return FitsInFont(font_, text);
}

bool TQRLabel::FitsInFont(const QFont& font, const QString& text) const
{
    // Measured as painted: at 96 dots per inch, wrapped at the box's width.
    const QRectF box(Bounds());
    const int alignment = alignment_ == TQRAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    const QRectF needed =
        QFontMetricsF(font, &ReferenceDevice())
            .boundingRect(QRectF(0, 0, box.width(), 1e6), alignment | Qt::AlignTop | Qt::TextWordWrap, text);
    constexpr double Slack = 0.01;
    return needed.width() <= box.width() + Slack && needed.height() <= box.height() + Slack;
}

bool IsCompletePdf(const QString& path)
{
    QFile file(path);
    QByteArray tail;
    if (file.open(QIODevice::ReadOnly) && file.size() > 16) {
        file.seek(file.size() - 16);
        tail = file.readAll();
    }
    return tail.contains("%%EOF");
}
