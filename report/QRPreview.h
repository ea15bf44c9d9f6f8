// The print preview TQRPreview: a page source shown, zoomed and turned; print, save and open told by signals.
#pragma once

#include <QPageLayout>
#include <QPrinter>
#include <QWidget>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QPainter;
class QPrintPreviewWidget;
class QStatusBar;

// What a preview shows, handed over by its report whenever it changes: the
// preview knows nothing else of the report.
struct TQRPreviewPages
{
    int PageCount = 1;
    // Draws page `page` (1-based); the painter's device shows the whole
    // sheet from its top-left corner.
    std::function<void(QPainter& painter, int page)> Paint;
    // The job's name, and the name offered when the page is saved.
    QString Title;
    // Copies of the page on one sheet (1 or 2), and whether the page set up
    // holds two.
    int CopiesPerSheet = 1;
    bool TwoCopiesFit = true;
    // A prepared report: the pages' contents in a file of their own, to be
    // printed again later; offered when the suffix is set, opened when
    // CanOpen.
    QString PreparedSuffix;      // without the dot, "recibo"
    QString PreparedDescription; // shown in the file dialogs' filter
    bool CanOpen = false;
};

// Where the user chose to save the page.
struct TQRSaveChoice
{
    QString Path;
    bool Prepared = false; // a prepared report, else a PDF file
};

// The report's preview window, "Print Preview": the page, zoom, page
// navigation, two copies per sheet, printing, page set-up, saving as PDF or
// as a prepared report, opening a prepared report, and closing. It is a
// window of its own, built once and shown again for every preview, that
// closes together with its owner. Its words follow the user's language.
//
// It asks its report nothing: Print, Save and Open are told by signals, and
// whoever issues the page answers by choosing the printer or the file here
// and delivering the page through Deliver; a failure is told by Failed, for
// the window layer's error box, so the preview opens no message box itself.
class TQRPreview : public QWidget
{
    Q_OBJECT

public:
    TQRPreview(TQRPreviewPages pages, QWidget* owner);
    ~TQRPreview() override;

    // Shows these pages from now on, and draws them.
    void Refresh(TQRPreviewPages pages);
    // Draws the pages again.
    void Refresh();

    // The print dialog on Printer(); true when the user accepted it (and
    // PrinterChosen told what was chosen).
    bool ChoosePrinter();
    // The file dialog for saving the page, PDF or prepared, offering a name
    // made from the title; empty when the user cancelled.
    std::optional<TQRSaveChoice> ChooseSaveFile();
    // Runs `deliver`, which prints or writes the page (throwing Exception
    // when that fails) and returns false when nothing was issued after all;
    // a failure is told by Failed. Issued follows a delivery, and
    // `savedTo` is then told on the status line.
    bool Deliver(const std::function<bool()>& deliver, const QString& savedTo = {});
    // A prepared report written to `path` by `save`; its failure is told by Failed.
    void SavePrepared(const std::function<void()>& save, const QString& path);
    // The answer to OpenRequested: opened, or the message why not (told by Failed).
    void Opened(const QString& path);
    void NotOpened(const QString& message);

    QPrintPreviewWidget* PreviewWidget() const { return view_; }
    QStatusBar* StatusBar() const { return status_; }

    // The printer the Print command sets up and prints on.
    QPrinter& Printer() { return printer_; }

    // A plain file name for saving a report of that title: no folders, no
    // characters that file systems refuse, not overlong, ".pdf" at the end.
    static QString PdfFileName(const QString& title);
    static QString FileName(const QString& title, const QString& suffix);

    // Copies per sheet the user last chose in a preview (1 when never).
    static int RememberedCopiesPerSheet();

    // The folder files were last saved to or opened from, else the user's
    // documents; and remembering a file's folder for the next time.
    static QString LastFolder();
    static void RememberFolder(const QString& file);

signals:
    // The user asked to print, to save, or to open this prepared report.
    void PrintRequested();
    void SaveRequested();
    void OpenRequested(const QString& path);
    // A print or an export succeeded.
    void Issued();
    // A print, a save or an open failed: the message for the user, which
    // whoever issues the page tells.
    void Failed(const QString& message);
    // The user accepted these in the print dialog or the page set-up.
    void PrinterChosen(const QPrinter& printer);
    void PageLayoutChosen(const QPageLayout& layout);
    void CopiesPerSheetChosen(int copies);
    // The window was closed (it is kept for the next preview).
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void Retranslate();
    void Print();
    void PageSetup();
    void Save();
    void Open();
    void ChooseCopiesPerSheet(bool two);
    void ShowCopiesPerSheet();
    void ShowPage();
    void ShowZoom();
    void ShowZoomFactor();
    void ZoomBy(double factor);
    void ZoomTo(double factor, bool fromTop = false);
    void ZoomEdited();
    void Navigate(int page);

    TQRPreviewPages pages_;
    QPrinter printer_;
    QPrintPreviewWidget* view_;
    QGraphicsView* sheets_;
    QComboBox* zoomBox_;
    QLabel* pageLabel_;
    QStatusBar* status_;

    QAction* zoomToFit_;
    QAction* zoomToWidth_;
    QAction* zoom100_;
    QAction* zoomIn_;
    QAction* zoomOut_;
    QAction* firstPage_;
    QAction* previousPage_;
    QAction* nextPage_;
    QAction* lastPage_;
    QAction* twoCopies_;
    QAction* print_;
    QAction* pageSetup_;
    QAction* save_;
    QAction* open_;
    QAction* close_;
};
