#include "reporting/QuickRep.h"

#include "reporting/QRPreview.h"

#include <dlfcn.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QFile>
#include <QFontMetricsF>
#include <QImage>
#include <QPageSize>
#include <QPainter>

#include <cmath>

namespace {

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

// Painting is in report pixels, scaled to the device; a font's point size is
// resolved against the device's resolution, so it is scaled back to keep
// its size in points.
QFont FontForPainter(QFont font, const QPainter& painter)
{
    font.setPointSizeF(font.pointSizeF() * 96.0 / painter.device()->logicalDpiY());
    return font;
}

// Qt hands the job to CUPS at the end and keeps the answer to itself; libcups
// keeps the last answer of this thread. The library is read where Qt's print
// plugin has loaded it, rather than linked into every start of the program.
QString SpoolerRefusal()
{
    void* cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return {};
    using LastError = int (*)();
    using LastErrorString = const char* (*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(cups, "cupsLastError"));
    const auto lastErrorString = reinterpret_cast<LastErrorString>(dlsym(cups, "cupsLastErrorString"));
    constexpr int LastSuccessStatus = 0x0007; // IPP_STATUS_OK_EVENTS_COMPLETE
    QString refusal;
    if (lastError && lastErrorString && lastError() > LastSuccessStatus)
        refusal = QString::fromLocal8Bit(lastErrorString());
    dlclose(cups);
    return refusal;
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
    FitToText();
}

void TQRLabel::SetFont(const QFont& font)
{
    font_ = font;
    FitToText();
}

void TQRLabel::SetAutoSize(bool autoSize)
{
    autoSize_ = autoSize;
    FitToText();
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
    const int alignment = alignment_ == TQRAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    painter.save();
    painter.setFont(FontForPainter(font_, painter));
    painter.setPen(colour_);
    // Qt clips text that does not fit to the rectangle it is given.
    painter.drawText(QRectF(Bounds()), alignment | Qt::AlignTop | Qt::TextWordWrap, caption_);
    painter.restore();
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

    painter.save();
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
    painter.restore();
}

TQRBand::TQRBand(TQuickRep* report, const QString& name, QSize size) : QObject(report), size_(size)
{
    setObjectName(name);
    report->Add(this);
}

void TQRBand::Paint(QPainter& painter) const
{
    painter.fillRect(QRect(QPoint(0, 0), size_), Qt::white);
    for (const TQRPrintable* item : items_)
        item->Paint(painter);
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

void TQuickRep::Render(QPainter& painter) const
{
    const QPaintDevice& device = *painter.device();
    const QMarginsF margins = pageLayout_.margins(QPageLayout::Millimeter);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.scale(device.logicalDpiX() / 96.0, device.logicalDpiY() / 96.0);
    painter.translate(margins.left() / MillimetresPerPixel, margins.top() / MillimetresPerPixel);
    for (const TQRBand* band : bands_)
        band->Paint(painter);
    painter.restore();
}

void TQuickRep::Print(QPrinter& printer) const
{
    PrintPages(printer, 1, {});
}

void TQuickRep::PrintPages(QPrinter& printer, int pageCount, const std::function<void(int page)>& preparePage) const
{
    SetupPrinter(printer);
    const bool toFile = printer.outputFormat() == QPrinter::PdfFormat;
    if (toFile) {
        // Qt does not say why a file cannot be written; the system does.
        QFile file(printer.outputFileName());
        if (!file.open(QIODevice::WriteOnly))
            throw EPrintError(printer.outputFileName() + QStringLiteral(": ") + file.errorString());
    }

    QPainter painter;
    if (!painter.begin(&printer))
        throw EPrintError(QStringLiteral("Não foi possível imprimir em \"") + printer.printerName() +
                          QStringLiteral("\"."));
    for (int page = 0; page < pageCount; ++page) {
        if (page > 0 && !printer.newPage()) {
            painter.end();
            throw EPrintError(QStringLiteral("Não foi possível continuar a impressão em \"") + printer.printerName() +
                              QStringLiteral("\"."));
        }
        if (preparePage)
            preparePage(page);
        Render(painter);
    }
    const bool ended = painter.end();
    if (!toFile) {
        if (const QString refusal = SpoolerRefusal(); !refusal.isEmpty())
            throw EPrintError(printer.printerName() + QStringLiteral(": ") + refusal);
    }
    if (!ended)
        throw EPrintError(QStringLiteral("Não foi possível concluir a impressão em \"") + printer.printerName() +
                          QStringLiteral("\"."));
}

void TQuickRep::Preview()
{
    if (preview_) {
        preview_->Refresh();
        preview_->raise();
        preview_->activateWindow();
        return;
    }
    auto* preview = new TQRPreview(*this, qobject_cast<QWidget*>(parent()));
    preview_ = preview;
    QEventLoop loop;
    connect(preview, &QObject::destroyed, &loop, &QEventLoop::quit);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, &loop, &QEventLoop::quit);
    preview->show();
    preview->activateWindow();
    loop.exec();
}

TQRPreview* TQuickRep::PreviewWindow() const
{
    return preview_;
}

bool TQRLabel::Fits() const
{
    if (autoSize_)
        return true;
    // Measured as painted: at 96 dots per inch, wrapped at the box's width.
    const QRectF box(Bounds());
    const int alignment = alignment_ == TQRAlignment::Centre ? Qt::AlignHCenter : Qt::AlignLeft;
    const QRectF needed = QFontMetricsF(font_, &ReferenceDevice())
                              .boundingRect(QRectF(0, 0, box.width(), 1e6), alignment | Qt::AlignTop | Qt::TextWordWrap,
                                            caption_);
    constexpr double Slack = 0.01;
    return needed.width() <= box.width() + Slack && needed.height() <= box.height() + Slack;
}
