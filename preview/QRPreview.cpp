// The print preview TQRPreview: a page source shown, zoomed and turned; print, save and open told by signals.
#include "preview/QRPreview.h"

#include "record/Exception.h"
#include "report/QuickRep.h"

#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsView>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QScreen>
#include <QScrollBar>
#include <QSettings>
#include <QStandardPaths>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace {

// Shows the pages a report hands over in Qt's preview widget, with tools to zoom, turn pages,
// print, save and open. Printing, saving and opening are only requested here, by signals;
// ChoosePrinter, ChooseSaveFile, Deliver and the like let the listener run the dialogs and report
// the outcome. A new sheet layout or number of copies is also told by a signal, and Refresh then
// takes the pages drawn anew. The preview widget and the dialogs share one printer, so a choice
// made in a dialog holds for the preview too. QSettings keeps the last folder and the copies per
// sheet.
const QString FolderKey = QStringLiteral("preview/folder");
const QString CopiesKey = QStringLiteral("preview/copiesPerSheet");

// How long the status line tells where a file went.
constexpr int StatusMilliseconds = 6000;
// Used as a factor: one step in from 100 % gives 125 %, and one step out divides by the same value
// and returns to 100 %.
constexpr double ZoomStep = 1.25;
constexpr int ZoomPercents[] = {25, 50, 75, 100, 125, 150, 200, 300, 400};

// Words that Qt's own print preview has: its translations carry them.
QString QtWord(const char* text)
{
    // Looked up in the context of Qt's own dialog, so the words follow the Qt translation the
    // application has loaded; without one, the English text comes back.
    return QCoreApplication::translate("QPrintPreviewDialog", text);
}

QString QtThemeWord(const char* text)
{
    return QCoreApplication::translate("QPlatformTheme", text);
}

QString QtFileDialogWord(const char* text)
{
    return QCoreApplication::translate("QFileDialog", text);
}

QIcon QtIcon(const char* name)
{
    // These images are part of Qt's own resources; two sizes let the icon serve larger displays
    // without scaling up the small one.
    const QString prefix = QStringLiteral(":/qt-project.org/dialogs/qprintpreviewdialog/images/");
    QIcon icon;
    icon.addFile(prefix + QLatin1String(name) + QStringLiteral("-24.png"), QSize(24, 24));
    icon.addFile(prefix + QLatin1String(name) + QStringLiteral("-32.png"), QSize(32, 32));
    return icon;
}

// On this platform Qt's page set-up serves PDF printers as well as the
// system's; its warning that it cannot speaks of other platforms' native
// dialogs, and would only clutter the console.
QtMessageHandler previousHandler = nullptr;

// Installed by PageSetup just while its dialog is being built. Other messages pass on to the
// handler that was there before.
void DropPageSetupWarning(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (type == QtWarningMsg && message.startsWith(QLatin1String("QPageSetupDialog: Cannot be used on non-native")))
        return;
    if (previousHandler)
        previousHandler(type, context, message);
}

QString WithShortcut(const QString& text, const QKeySequence& key)
{
    if (key.isEmpty())
        return text;
    return QStringLiteral("%1 (%2)").arg(text, key.toString(QKeySequence::NativeText));
}

QString Plain(QString text)
{
    // The ampersand marks a menu mnemonic and would show as a plain character in a tooltip.
    return text.remove(u'&');
}

} // namespace

// Builds the tools, then the status line and the layout, and gives the words last: Retranslate
// touches the actions, the zoom box and the page label, so they must all exist by then.
TQRPreview::TQRPreview(TQRPreviewPages pages, QWidget* owner)
    : TQRPreviewWindow(owner, Qt::Window), pages_(std::move(pages)), printer_(QPrinter::HighResolution)
{
    setObjectName(QStringLiteral("QRPreview"));
    // The caption stays as the report pack has always named it.
    setWindowTitle(QStringLiteral("Print Preview"));

    view_ = new QPrintPreviewWidget(&printer_, this);
    view_->setObjectName(QStringLiteral("PreviewWidget"));
    // The widget does not offer its inner view, so it is looked up by type. It may be null, which
    // is why uses of sheets_ are guarded.
    sheets_ = view_->findChild<QGraphicsView*>();
    // Runs whenever the widget needs its pages, at first and after each updatePreview, and reads
    // pages_ at that moment.
    connect(view_, &QPrintPreviewWidget::paintRequested, this, [this](QPrinter* printer) {
        QPainter painter(printer);
        for (int page = 1; page <= pages_.PageCount; ++page) {
            // A printer starts on its first page, so a break before page 1 would leave a blank
            // sheet in front.
            if (page > 1)
                printer->newPage();
            if (pages_.Paint)
                pages_.Paint(painter, page);
        }
    });
    // The widget's current page also changes when the user scrolls, not just through Navigate.
    connect(view_, &QPrintPreviewWidget::previewChanged, this, &TQRPreview::ShowPage);
    if (sheets_)
        sheets_->viewport()->installEventFilter(this);
    view_->installEventFilter(this);

    auto* toolBar = new QToolBar(this);
    toolBar->setObjectName(QStringLiteral("PreviewToolBar"));
    toolBar->setIconSize(QSize(24, 24));
    // Creates an action without words, which Retranslate gives it later. The slot may be a lambda
    // or a member function; the window-wide shortcut works whichever child has the focus.
    const auto add = [&](const char* name, const QIcon& icon, auto slot, const QList<QKeySequence>& keys = {}) {
        QAction* action = toolBar->addAction(icon, QString());
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcuts(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        connect(action, &QAction::triggered, this, slot);
        return action;
    };
    // Actions without an icon show their words.
    const auto showWords = [&](QAction* action) {
        // The button exists once the action is in the toolbar, so this is called after add.
        if (auto* button = qobject_cast<QToolButton*>(toolBar->widgetForAction(action)))
            button->setToolButtonStyle(action->icon().isNull() ? Qt::ToolButtonTextOnly : Qt::ToolButtonTextBesideIcon);
    };

    zoomToFit_ = add("ZoomToFit", QtIcon("zoom-fit-page"), [this] {
        view_->fitInView();
        ShowZoom();
    });
    zoomToWidth_ = add("ZoomToWidth", QtIcon("zoom-fit-width"), [this] {
        view_->fitToWidth();
        ShowZoom();
    });
    zoom100_ = add("Zoom100", QIcon(), [this] { ZoomTo(1.0, true); }, {QKeySequence(Qt::CTRL | Qt::Key_0)});
    showWords(zoom100_);
    zoomBox_ = new QComboBox(toolBar);
    zoomBox_->setObjectName(QStringLiteral("ZoomBox"));
    zoomBox_->setEditable(true);
    zoomBox_->setInsertPolicy(QComboBox::NoInsert);
    zoomBox_->setMinimumContentsLength(6);
    for (const int percent : ZoomPercents)
        zoomBox_->addItem(QString(), percent);
    // The percentage comes from the item's data, not from its text, which changes with the
    // language. The signal tells of the user's choices alone, so filling the box does not zoom.
    connect(zoomBox_, &QComboBox::activated, this,
            [this](int index) { ZoomTo(zoomBox_->itemData(index).toInt() / 100.0); });
    // Comes on Enter and also when the box loses the focus.
    connect(zoomBox_->lineEdit(), &QLineEdit::editingFinished, this, &TQRPreview::ZoomEdited);
    toolBar->addWidget(zoomBox_);
    zoomOut_ = add("ZoomOut", QtIcon("zoom-out"), [this] { ZoomBy(1 / ZoomStep); }, {QKeySequence::ZoomOut});
    // Ctrl+= is added because on many keyboards plus needs Shift as well.
    zoomIn_ = add("ZoomIn", QtIcon("zoom-in"), [this] { ZoomBy(ZoomStep); },
                  {QKeySequence::ZoomIn, QKeySequence(Qt::CTRL | Qt::Key_Equal)});
    toolBar->addSeparator();
    firstPage_ = add("FirstPage", QtIcon("go-first"), [this] { Navigate(1); }, {QKeySequence(Qt::Key_Home)});
    previousPage_ = add("PreviousPage", QtIcon("go-previous"), [this] { Navigate(view_->currentPage() - 1); },
                        {QKeySequence(Qt::Key_PageUp)});
    pageLabel_ = new QLabel(toolBar);
    pageLabel_->setObjectName(QStringLiteral("PageLabel"));
    pageLabel_->setContentsMargins(6, 0, 6, 0);
    toolBar->addWidget(pageLabel_);
    nextPage_ = add("NextPage", QtIcon("go-next"), [this] { Navigate(view_->currentPage() + 1); },
                    {QKeySequence(Qt::Key_PageDown)});
    lastPage_ =
        add("LastPage", QtIcon("go-last"), [this] { Navigate(view_->pageCount()); }, {QKeySequence(Qt::Key_End)});
    toolBar->addSeparator();
    twoCopies_ = add("TwoCopies", QIcon(), &TQRPreview::ChooseCopiesPerSheet);
    twoCopies_->setCheckable(true);
    showWords(twoCopies_);
    toolBar->addSeparator();
    print_ = add("PrintReport", QtIcon("printer"), &TQRPreview::Print, {QKeySequence::Print});
    pageSetup_ = add("PageSetup", QtIcon("page-setup"), &TQRPreview::PageSetup);
    save_ =
        add("ExportPdf", style()->standardIcon(QStyle::SP_DialogSaveButton), &TQRPreview::Save, {QKeySequence::Save});
    showWords(save_);
    open_ =
        add("OpenReport", style()->standardIcon(QStyle::SP_DialogOpenButton), &TQRPreview::Open, {QKeySequence::Open});
    showWords(open_);
    // Set again by Refresh, as other pages may come from a report that cannot open files.
    open_->setVisible(pages_.CanOpen);
    toolBar->addSeparator();
    close_ = add("ClosePreview", style()->standardIcon(QStyle::SP_DialogCloseButton), &QWidget::close,
                 {QKeySequence(Qt::Key_Escape)});
    showWords(close_);

    status_ = new QStatusBar(this);
    status_->setObjectName(QStringLiteral("StatusBar"));
    status_->setSizeGripEnabled(false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(toolBar);
    layout->addWidget(view_);
    layout->addWidget(status_);

    // Room for the tools and most of the page, within the screen.
    QSize size(1000, 760);
    // At most nine tenths of the free screen area: on 1280 by 720 the limit is 1152 by 648, so the
    // window becomes 1000 by 648.
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        size = size.boundedTo(screen->availableGeometry().size() * 9 / 10);
    resize(size);

    Retranslate();
    view_->fitInView();
    view_->setFocus();
    // Lets eventFilter see the owner close, so that the preview closes with it.
    if (owner)
        owner->installEventFilter(this);
}

// Runs once from the constructor and again at each change of language, so it must set the words
// from scratch and not build on the earlier ones.
void TQRPreview::Retranslate()
{
    // The tooltip is the tip, or else the text, followed by the action's first shortcut, as in
    // "Zoom in (Ctrl++)".
    const auto words = [](QAction* action, const QString& text, const QString& tip = {}) {
        action->setText(text);
        action->setIconText(Plain(text));
        action->setToolTip(WithShortcut(Plain(tip.isEmpty() ? text : tip), action->shortcut()));
    };
    words(zoomToFit_, QtWord("Fit page"));
    words(zoomToWidth_, QtWord("Fit width"));
    words(zoom100_, tr("100 %"), tr("Actual size"));
    words(zoomIn_, QtWord("Zoom in"));
    words(zoomOut_, QtWord("Zoom out"));
    words(firstPage_, QtWord("First page"));
    words(previousPage_, QtWord("Previous page"));
    words(nextPage_, QtWord("Next page"));
    words(lastPage_, QtWord("Last page"));
    words(twoCopies_, tr("Two copies per sheet"));
    // Must follow the line above, which sets a plain tooltip; this one puts back the explanation
    // when two copies do not fit.
    ShowCopiesPerSheet();
    words(print_, QtWord("Print"));
    words(pageSetup_, QtWord("Page setup"));
    words(save_, tr("Save..."));
    words(open_, tr("Open..."));
    words(close_, QtThemeWord("Close"));
    zoomBox_->setToolTip(tr("Zoom"));
    for (int i = 0; i < zoomBox_->count(); ++i)
        zoomBox_->setItemText(i, QtWord("%1%").arg(zoomBox_->itemData(i).toInt()));
    // The page label and the zoom percentage hold translated or localised text as well.
    ShowPage();
    ShowZoom();
}

void TQRPreview::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        Retranslate();
    QWidget::changeEvent(event);
}

void TQRPreview::closeEvent(QCloseEvent* event)
{
    // The base class decides first, so Closed is not told for a close that was refused.
    QWidget::closeEvent(event);
    if (event->isAccepted())
        emit Closed();
}

TQRPreview::~TQRPreview()
{
    // The tools go after this object: one of them losing the focus on its
    // way out (the zoom box ends its editing) must not reach a preview that
    // is half gone.
    for (QObject* child : findChildren<QObject*>())
        disconnect(child, nullptr, this, nullptr);
}

TQRPreview* TQRPreview::Of(const TQuickRep& report)
{
    // Null when the report's preview window is of another class.
    return qobject_cast<TQRPreview*>(report.PreviewWindow());
}

void TQRPreview::Refresh(TQRPreviewPages pages)
{
    // Replaced before the redraw, because the paint handler reads pages_.
    pages_ = std::move(pages);
    open_->setVisible(pages_.CanOpen);
    Refresh();
}

void TQRPreview::Refresh()
{
    // The new pages may be on a sheet with or without room for two copies.
    ShowCopiesPerSheet();
    // Hidden, the widget would draw the page again once shown; drawing it
    // here is the one drawing either way.
    view_->updatePreview();
}

// Makes a file name from a free title: "Recibo 12/2026" with the suffix "pdf" becomes "Recibo
// 12_2026.pdf". The suffix is added last, so shortening never cuts it.
QString TQRPreview::FileName(const QString& title, const QString& suffix)
{
    // Room for the folder and the suffix within the 255 bytes most file
    // systems allow for a name.
    constexpr qsizetype LongestName = 120;
    static const QString refused = QStringLiteral("/\\:*?\"<>|");
    QString name;
    for (const QChar c : title)
        name += (c.category() == QChar::Other_Control || refused.contains(c)) ? QChar(u'_') : c;
    if (name.size() > LongestName) {
        name.truncate(LongestName);
        // The cut may fall between the two halves of a surrogate pair; the half left over is not a
        // valid character and goes too.
        if (name.back().isHighSurrogate())
            name.chop(1);
    }
    // Leading dots hide a file, trailing dots and blanks vanish on some systems.
    while (name.startsWith(u'.') || name.startsWith(u' '))
        name.remove(0, 1);
    // A title of dots and blanks alone is empty by now and takes the fallback name below, giving
    // for example "Report.pdf".
    while (name.endsWith(u'.') || name.endsWith(u' '))
        name.chop(1);
    if (name.isEmpty())
        name = QStringLiteral("Report");
    return name + u'.' + suffix;
}

QString TQRPreview::PdfFileName(const QString& title)
{
    return FileName(title, QStringLiteral("pdf"));
}

int TQRPreview::RememberedCopiesPerSheet()
{
    // Any stored value but 2 reads as 1, including text that is no number.
    return QSettings().value(CopiesKey, 1).toInt() == 2 ? 2 : 1;
}

// Watches three objects: the owner for its close, the inner view for Ctrl with the wheel, and the
// preview widget for its size. A filter runs before the watched object handles the event, so the
// zoom after a resize is read later, from the event loop.
bool TQRPreview::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == parent() && event->type() == QEvent::Close) {
        // The event is not consumed: the owner goes on with its own close.
        close();
    } else if (sheets_ && watched == sheets_->viewport() && event->type() == QEvent::Wheel) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            // Just the sign counts, so each wheel event is one zoom step however far it turned.
            const int steps = wheel->angleDelta().y();
            if (steps != 0)
                ZoomBy(steps > 0 ? ZoomStep : 1 / ZoomStep);
            // Consumed even without a vertical turn, so the view does not scroll while Ctrl is
            // held.
            return true;
        }
    } else if (watched == view_ && event->type() == QEvent::Resize) {
        // A fitting zoom follows the window's size.
        QTimer::singleShot(0, this, &TQRPreview::ShowZoom);
    }
    return QWidget::eventFilter(watched, event);
}

void TQRPreview::ShowPage()
{
    const int page = view_->currentPage();
    const int count = view_->pageCount();
    pageLabel_->setText(tr("Page %1 of %2").arg(page).arg(count));
    // The buttons are off at the ends, which shows the user where the document stops; Navigate
    // clamps the page regardless.
    firstPage_->setEnabled(page > 1);
    previousPage_->setEnabled(page > 1);
    nextPage_->setEnabled(page < count);
    lastPage_->setEnabled(page < count);
}

void TQRPreview::ShowZoom()
{
    // Not while the user is typing a percentage into the box.
    if (!zoomBox_->lineEdit()->hasFocus())
        ShowZoomFactor();
}

void TQRPreview::ShowZoomFactor()
{
    // Rounded to one decimal: two steps in from 100 % give 156.25, shown as 156.3. The 'g' format
    // drops needless zeros, so 100 stays "100".
    const double percent = view_->zoomFactor() * 100;
    zoomBox_->setEditText(QtWord("%1%").arg(QLocale().toString(std::round(percent * 10) / 10, 'g', 6)));
}

void TQRPreview::ZoomBy(double factor)
{
    ZoomTo(view_->zoomFactor() * factor);
}

// The tools, the box and the wheel set a chosen factor through here; the two fitting modes do not.
void TQRPreview::ZoomTo(double factor, bool fromTop)
{
    // Between 10 % and 1000 %, so repeated steps or a typed value cannot go beyond.
    factor = std::clamp(factor, 0.1, 10.0);
    // The point of the page in the middle of the view stays there.
    const QPointF centre = sheets_ ? sheets_->mapToScene(sheets_->viewport()->rect().center()) : QPointF();
    // Leaves the fitting mode, so a later resize of the window keeps the chosen factor.
    view_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    view_->setZoomFactor(factor);
    if (sheets_) {
        sheets_->centerOn(centre);
        // At the page's own size, the page is read from its top.
        if (fromTop)
            sheets_->verticalScrollBar()->setValue(sheets_->verticalScrollBar()->minimum());
    }
    ShowZoom();
}

void TQRPreview::ZoomEdited()
{
    QString text = zoomBox_->currentText();
    text.remove(u'%');
    bool ok = false;
    // Read in the user's locale: where the comma is the decimal sign, "87,5 %" gives 87.5. The
    // blank left by the removed sign is trimmed first.
    const double percent = QLocale().toDouble(text.trimmed(), &ok);
    if (ok && percent > 0)
        ZoomTo(percent / 100);
    // Not ShowZoom, which would skip the box while it still has the focus after Enter. Text that
    // is no number, or not above zero, is replaced here by the zoom in force.
    ShowZoomFactor();
}

void TQRPreview::Navigate(int page)
{
    // The inner max keeps the clamp's bounds in order when there are no pages yet.
    view_->setCurrentPage(std::clamp(page, 1, std::max(1, view_->pageCount())));
    ShowPage();
}

void TQRPreview::ShowCopiesPerSheet()
{
    const bool fit = pages_.TwoCopiesFit;
    // Shown as the sheet is drawn; the choice itself stays for a page that
    // holds two copies. (Only a click chooses: setChecked triggers nothing.)
    twoCopies_->setEnabled(fit);
    twoCopies_->setChecked(fit && pages_.CopiesPerSheet == 2);
    twoCopies_->setToolTip(fit ? Plain(twoCopies_->text())
                               : tr("Two copies do not fit on this sheet: set the page upright or choose a larger "
                                    "paper in the page setup"));
}

void TQRPreview::ChooseCopiesPerSheet(bool two)
{
    // Stored before the signal, so a listener that reads RememberedCopiesPerSheet gets the new
    // choice.
    QSettings().setValue(CopiesKey, two ? 2 : 1);
    // The report hands the pages over again, drawn so.
    emit CopiesPerSheetChosen(two ? 2 : 1);
}

void TQRPreview::Print()
{
    // Whoever issues the page asks its questions first, before the print
    // dialog: a "Não" must not follow a choice made for nothing.
    emit PrintRequested();
}

bool TQRPreview::ChoosePrinter()
{
    // Printing to a file offers this report's own name in the folder last
    // used, never the file the last print went to: Sim to "already exists"
    // would overwrite another receipt's page.
    const QString offered = QDir(LastFolder()).filePath(PdfFileName(pages_.Title));
    if (printer_.outputFormat() == QPrinter::PdfFormat)
        printer_.setOutputFileName(offered);
    QPrintDialog dialog(&printer_, this);
    dialog.setObjectName(QStringLiteral("PrintDialog"));
    dialog.setMinMax(1, view_->pageCount());
    // The dialog offers a real printer's users the file too.
    if (auto* file = dialog.findChild<QLineEdit*>(QStringLiteral("filename")))
        file->setText(QDir::toNativeSeparators(offered));
    if (dialog.exec() != QDialog::Accepted)
        return false;
    if (printer_.outputFormat() == QPrinter::PdfFormat && !printer_.outputFileName().isEmpty())
        RememberFolder(printer_.outputFileName());
    // What the user chose there is the report's setting from now on.
    emit PrinterChosen(printer_);
    return true;
}

void TQRPreview::PageSetup()
{
    // The filter covers just the construction of the dialog. The earlier handler is back before
    // exec, so messages while the dialog is open are handled as usual.
    previousHandler = qInstallMessageHandler(DropPageSetupWarning);
    QPageSetupDialog dialog(&printer_, this);
    qInstallMessageHandler(previousHandler);
    dialog.setObjectName(QStringLiteral("PageSetupDialog"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The report hands the pages over again, on the new sheet.
    emit PageLayoutChosen(printer_.pageLayout());
}

QString TQRPreview::LastFolder()
{
    // The folder last saved to, else the user's documents, never whichever
    // folder the program happened to be started from.
    const QString last = QSettings().value(FolderKey).toString();
    // The remembered folder may have been deleted, or be on a drive that is no longer mounted.
    if (!last.isEmpty() && QDir(last).exists())
        return last;
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (!documents.isEmpty() && QDir(documents).exists())
        return documents;
    return QDir::homePath();
}

void TQRPreview::RememberFolder(const QString& file)
{
    QSettings().setValue(FolderKey, QFileInfo(file).absolutePath());
}

void TQRPreview::Save()
{
    emit SaveRequested();
}

// Chooses a path and a kind of file but writes nothing; no value means the user cancelled.
std::optional<TQRSaveChoice> TQRPreview::ChooseSaveFile()
{
    const QString title = pages_.Title;
    const QString pdfFilter = tr("PDF files (*.pdf)");
    const QString preparedFilter =
        !pages_.PreparedSuffix.isEmpty()
            ? QStringLiteral("%1 (*.%2)").arg(pages_.PreparedDescription, pages_.PreparedSuffix)
            : QString();
    QFileDialog dialog(this, QtThemeWord("Save"));
    dialog.setObjectName(QStringLiteral("ExportPdfDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters(preparedFilter.isEmpty() ? QStringList{pdfFilter} : QStringList{pdfFilter, preparedFilter});
    dialog.selectNameFilter(pdfFilter);
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    dialog.setDirectory(LastFolder());
    dialog.selectFile(FileName(title, QStringLiteral("pdf")));
    // The suggested name follows the kind of file chosen.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&](const QString& filter) {
        const QString suffix = filter == preparedFilter ? pages_.PreparedSuffix : QStringLiteral("pdf");
        dialog.setDefaultSuffix(suffix);
        // The name is that of the edit in Qt's own file dialog. Where no such child is found, the
        // default suffix changes and the typed name stays.
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            name->setText(QFileInfo(FileName(QFileInfo(name->text()).completeBaseName(), suffix)).fileName());
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    const QString path = dialog.selectedFiles().constFirst();
    // Remembered as soon as the file is chosen, whether or not writing it succeeds later.
    RememberFolder(path);
    // Either the filter or the typed suffix picks the prepared kind, so typing that suffix under
    // the PDF filter is enough. Without a prepared kind the first test fails, or a path with no
    // suffix would match the empty one.
    const bool prepared = !preparedFilter.isEmpty() &&
                          (dialog.selectedNameFilter() == preparedFilter ||
                           QFileInfo(path).suffix().compare(pages_.PreparedSuffix, Qt::CaseInsensitive) == 0);
    return TQRSaveChoice{path, prepared};
}

// Unlike Deliver, this does not tell Issued: saving the prepared file is not counted as issuing
// the receipt.
void TQRPreview::SavePrepared(const std::function<void()>& save, const QString& path)
{
    try {
        save();
    } catch (const Exception& error) {
        emit Failed(tr("The receipt could not be saved.") + QStringLiteral("\n\n") + error.Message());
        return;
    }
    status_->showMessage(tr("Saved to %1").arg(QDir::toNativeSeparators(path)), StatusMilliseconds);
}

void TQRPreview::Open()
{
    if (!pages_.CanOpen)
        return;
    QFileDialog dialog(this, QtThemeWord("Open"));
    dialog.setObjectName(QStringLiteral("OpenReportDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // The second filter lets the user pick a file whose suffix was changed.
    dialog.setNameFilters({QStringLiteral("%1 (*.%2)").arg(pages_.PreparedDescription, pages_.PreparedSuffix),
                           QtFileDialogWord("All Files (*)")});
    dialog.setDirectory(LastFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // The folder is not remembered yet: Opened does that, once the listener reports the file as
    // opened.
    emit OpenRequested(dialog.selectedFiles().constFirst());
}

void TQRPreview::Opened(const QString& path)
{
    RememberFolder(path);
    status_->showMessage(tr("Opened %1").arg(QDir::toNativeSeparators(path)), StatusMilliseconds);
}

void TQRPreview::NotOpened(const QString& message)
{
    emit Failed(message);
}

// Runs the printing or saving handed in and tells Issued after it succeeds. An empty savedTo
// leaves the status line as it was.
bool TQRPreview::Deliver(const std::function<bool()>& deliver, const QString& savedTo)
{
    try {
        // A false answer is an end without an error, so neither Failed nor Issued is told.
        if (!deliver())
            return false;
    } catch (const Exception& error) {
        // The printer's or the system's own words say what went wrong.
        emit Failed(error.Message());
        return false;
    }
    emit Issued();
    if (!savedTo.isEmpty())
        status_->showMessage(tr("Saved to %1").arg(QDir::toNativeSeparators(savedTo)), StatusMilliseconds);
    return true;
}
