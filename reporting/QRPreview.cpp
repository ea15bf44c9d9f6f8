/*
 * Shows a report in its own window and lets the user page, zoom, print, set up the page or save it
 * as PDF. One printer object serves the view and both printer dialogs: it is set up from the
 * report before use, and what a dialog changes is copied back into the report. The view draws by
 * calling the report's Render, while paper and PDF output both end in PrintOn, which calls the
 * report's Print. Before either output the report's BeforeIssue hook may refuse, and Issued is
 * emitted once printing has succeeded.
 */
#include "reporting/QRPreview.h"

#include "dialogs/Dialogs.h"
#include "reporting/QuickRep.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

// The window deletes itself when closed, so it must be created with new and not be used after
// closing. It works on the caller's report rather than a copy, so the report must outlive it.
TQRPreview::TQRPreview(TQuickRep& report, QWidget* owner)
    : QWidget(owner, Qt::Window), report_(report), printer_(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("QRPreview"));
    setWindowTitle(QStringLiteral("Print Preview"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Comes before the view is made, so that the view starts with the report's page size and
    // margins.
    report_.SetupPrinter(printer_);

    view_ = new QPrintPreviewWidget(&printer_, this);
    view_->setObjectName(QStringLiteral("PreviewWidget"));
    // Runs whenever the view needs its pages again. The painter ends with this block, which
    // completes the drawing before the view shows it.
    connect(view_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        report_.Render(painter);
    });
    connect(view_, &QPrintPreviewWidget::previewChanged, this, &TQRPreview::ShowPage);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    // Tool buttons show the caption as it stands (Qt drops a trailing "..."
    // otherwise) and the full name as their tip.
    const auto add = [&](const char* name, const QString& caption, const QString& tip, auto slot,
                         const QKeySequence& key = {}) {
        QAction* action = toolBar->addAction(caption, this, slot);
        action->setObjectName(QString::fromLatin1(name));
        action->setIconText(caption);
        action->setToolTip(tip);
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        return action;
    };
    add("ZoomToFit", QStringLiteral("Zoom to Fit"), QStringLiteral("Zoom to Fit"), [this] { view_->fitInView(); });
    add("Zoom100", QStringLiteral("100 %"), QStringLiteral("Zoom to 100 %"), [this] {
        view_->setZoomMode(QPrintPreviewWidget::CustomZoom);
        view_->setZoomFactor(1.0);
    });
    add("ZoomToWidth", QStringLiteral("Page Width"), QStringLiteral("Zoom to the Page Width"),
        [this] { view_->fitToWidth(); });
    toolBar->addSeparator();
    add("FirstPage", QStringLiteral("|<"), QStringLiteral("First Page"), [this] { view_->setCurrentPage(1); });
    // On page 1 this asks for page 0, which the view ignores, so the button needs no check of its
    // own; Next Page relies on the same at the last page.
    add("PreviousPage", QStringLiteral("<"), QStringLiteral("Previous Page"),
        [this] { view_->setCurrentPage(view_->currentPage() - 1); });
    pageLabel_ = new QLabel(toolBar);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));
    pageLabel_->setContentsMargins(6, 0, 6, 0);
    toolBar->addWidget(pageLabel_);
    add("NextPage", QStringLiteral(">"), QStringLiteral("Next Page"),
        [this] { view_->setCurrentPage(view_->currentPage() + 1); });
    add("LastPage", QStringLiteral(">|"), QStringLiteral("Last Page"),
        [this] { view_->setCurrentPage(view_->pageCount()); });
    toolBar->addSeparator();
    add("PrintReport", QStringLiteral("Print..."), QStringLiteral("Print (Ctrl+P)"), &TQRPreview::Print,
        QKeySequence::Print);
    add("PageSetup", QStringLiteral("Page Setup..."), QStringLiteral("Page Setup"), &TQRPreview::PageSetup);
    add("ExportPdf", QStringLiteral("Export PDF..."), QStringLiteral("Save the Page as PDF"), &TQRPreview::ExportPdf);
    toolBar->addSeparator();
    add("ClosePreview", QStringLiteral("Close"), QStringLiteral("Close (Esc)"), &QWidget::close, Qt::Key_Escape);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(view_);

    // Room for the tools and most of the page, within the screen.
    QSize size(1000, 760);
    // On a screen with 1366 x 728 available, nine tenths is 1229 x 655, so the window becomes 1000
    // x 655: each side is limited separately.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    view_->fitInView();
    // The preview is a window of its own, so it watches its owner in order to close along with it.
    if (owner)
        owner->installEventFilter(this);
}

void TQRPreview::Refresh()
{
    report_.SetupPrinter(printer_);
    view_->updatePreview();
}

// Turns a report title into a file name that common systems accept: "Recibo 4/5." becomes "Recibo
// 4_5.pdf".
QString TQRPreview::PdfFileName(const QString& title)
{
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : title)
        name += (c.category() == QChar::Other_Control || refused.contains(c)) ? QChar(u'_') : c;
    // Leading dots hide a file, trailing dots and blanks vanish on some systems.
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    // A title that is empty or made only of dots and blanks, such as "...", has nothing left by
    // now.
    if (name.isEmpty())
        name = QStringLiteral("Report");
    return name + QStringLiteral(".pdf");
}

// Passes the event on, so the owner still handles its own closing.
bool TQRPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Close)
        close();
    return QWidget::eventFilter(watched, event);
}

void TQRPreview::ShowPage()
{
    pageLabel_->setText(QStringLiteral("Page ") + QString::number(view_->currentPage()) + QStringLiteral(" of ") +
                        QString::number(view_->pageCount()));
}

void TQRPreview::Print()
{
    report_.SetupPrinter(printer_);
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setMinMax(1, view_->pageCount());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // What the user chose there is the report's setting from now on.
    report_.PrinterSettings.Copies = printer_.copyCount();
    report_.PrinterSettings.Duplex = printer_.duplex();
    // Without a page range both numbers are stored as 0, which also clears a range left from an
    // earlier print; pages 2 to 3 are stored as 2 and 3.
    const bool range = printer_.printRange() == QPrinter::PageRange;
    report_.PrinterSettings.FirstPage = range ? printer_.fromPage() : 0;
    report_.PrinterSettings.LastPage = range ? printer_.toPage() : 0;
    // Asked only after the dialog is accepted, so cancelling never triggers it. A report without
    // the hook prints straight away; a refusal stops the print but keeps the settings stored
    // above.
    if (report_.BeforeIssue && !report_.BeforeIssue())
        return;
    PrintOn(printer_);
}

void TQRPreview::PageSetup()
{
    report_.SetupPrinter(printer_);
    QPageSetupDialog dialog(&printer_, this);
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // Must precede Refresh, which sets the printer up from the report again and would otherwise
    // lose the new layout.
    report_.SetPageLayout(printer_.pageLayout());
    Refresh();
}

void TQRPreview::ExportPdf()
{
    QFileDialog dialog(this, QStringLiteral("Export PDF"));
    dialog.setObjectName(QStringLiteral("ExportPdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("PDF (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    // The folder last saved to in this run, else the user's documents, never
    // whichever folder the program happened to be started from.
    static QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The remembered folder may have been removed since, in which case the home folder is offered.
    if (QDir(folder).exists())
        dialog.setDirectory(folder);
    else
        dialog.setDirectory(QDir::home());
    dialog.selectFile(PdfFileName(report_.ReportTitle()));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    folder = QFileInfo(dialog.selectedFiles().constFirst()).absolutePath();
    if (report_.BeforeIssue && !report_.BeforeIssue())
        return;
    // A separate printer keeps the PDF format and file name out of the one the preview and the
    // print dialog share.
    QPrinter pdf(QPrinter::HighResolution);
    pdf.setOutputFormat(QPrinter::PdfFormat);
    pdf.setOutputFileName(dialog.selectedFiles().constFirst());
    PrintOn(pdf);
}

// A failed print is shown to the user and skips Issued, so listeners hear only of output that went
// through.
void TQRPreview::PrintOn(QPrinter& printer)
{
    try {
        report_.Print(printer);
        emit report_.Issued();
    } catch (const EPrintError& error) {
        Dialogs::ShowError(error.Message());
    }
}
