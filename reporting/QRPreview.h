#pragma once

#include <QPageLayout>
#include <QPrinter>
#include <QWidget>

#include <functional>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QPainter;
class QPrintPreviewWidget;
class QStatusBar;

// What a preview shows and issues, handed over by its report: the preview
// knows nothing else of the report.
struct TQRPreviewSource
{
    int PageCount = 1;
    // Draws page `page` (1-based); the painter's device shows the whole
    // sheet from its top-left corner.
    std::function<void(QPainter& painter, int page)> DrawPage;
    // The job's name, and the name offered when the page is saved.
    std::function<QString()> Title;
    // Sets a printer up with the report's page and printer settings.
    std::function<void(QPrinter& printer)> SetupPrinter;
    // Prints every page on the printer; throws Exception when that fails.
    std::function<void(QPrinter& printer)> Print;
    // Asked before a print or an export issues the page, before the print
    // dialog or the file name is asked for; false issues nothing. What
    // changes the page there calls Refresh. Unset: always issue.
    std::function<bool()> BeforeIssue;
    // Issues the page: `print` prints or writes it (throwing Exception when
    // that fails), and the report's owner runs it as it sees fit, say while
    // it records the receipt, so that what is recorded is what was issued.
    // False: nothing was issued (the user went back). Unset: print alone.
    std::function<bool(const std::function<void()>& print)> Issue;
    // Copies of the page on one sheet (1 or 2), and whether the page set up
    // holds two. Unset: one copy, and two always fit.
    std::function<int()> CopiesPerSheet;
    std::function<bool()> TwoCopiesFit;

    // A prepared report: the pages' contents in a file of their own, to be
    // printed again later. Save and Load throw Exception, with what is wrong,
    // when they fail; a failed Load changes nothing. Unset: not offered.
    QString PreparedSuffix;      // without the dot, "recibo"
    QString PreparedDescription; // shown in the file dialogs' filter
    std::function<void(const QString& path)> SavePrepared;
    std::function<void(const QString& path)> LoadPrepared;
};

// The report's preview window, "Print Preview": the page, zoom, page
// navigation, two copies per sheet, printing, page set-up, saving as PDF or
// as a prepared report, opening a prepared report, and closing. It is a
// window of its own, built once and shown again for every preview, that
// closes together with its owner. Its words follow the user's language.
class TQRPreview : public QWidget
{
    Q_OBJECT

public:
    TQRPreview(TQRPreviewSource source, QWidget* owner);
    ~TQRPreview() override;

    // Draws the page again from the report.
    void Refresh();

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
    // A print or an export succeeded.
    void Issued();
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
    bool AskBeforeIssue();
    void Print();
    void PageSetup();
    void Save();
    void Open();
    void ChooseCopiesPerSheet(bool two);
    void ShowCopiesPerSheet();
    bool PrintOn(QPrinter& printer);
    void ShowPage();
    void ShowZoom();
    void ShowZoomFactor();
    void ZoomBy(double factor);
    void ZoomTo(double factor, bool fromTop = false);
    void ZoomEdited();
    void Navigate(int page);

    TQRPreviewSource source_;
    QPrinter printer_;
    QPrintPreviewWidget* view_;
    QGraphicsView* pages_;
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
