// The print preview TQRPreview: a page source shown, zoomed and turned; print, save and open told by signals.
#pragma once

#include "report/PreviewWindow.h"

#include <QPrinter>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QComboBox;
class QGraphicsView;
class QLabel;
class QPrintPreviewWidget;
class QStatusBar;
class TQuickRep;

// The report's preview window, "Print Preview": the page, zoom, page
// navigation, two copies per sheet, printing, page set-up, saving as PDF or
// as a prepared report, opening a prepared report, and closing. It is a
// window of its own, built once and shown again for every preview, that
// closes together with its owner. Its words follow the user's language.
//
// It tells its report what the user asks by TQRPreviewWindow's signals.
class TQRPreview : public TQRPreviewWindow
{
    Q_OBJECT

public:
    TQRPreview(TQRPreviewPages pages, QWidget* owner);
    ~TQRPreview() override;

    // The open preview of that report, if any.
    static TQRPreview* Of(const TQuickRep& report);

    void Refresh(TQRPreviewPages pages) override;
    // Draws the pages again.
    void Refresh();

    bool ChoosePrinter() override;
    std::optional<TQRSaveChoice> ChooseSaveFile() override;
    bool Deliver(const std::function<bool()>& deliver, const QString& savedTo = {}) override;
    void SavePrepared(const std::function<void()>& save, const QString& path) override;
    void Opened(const QString& path) override;
    void NotOpened(const QString& message) override;

    QPrintPreviewWidget* PreviewWidget() const { return view_; }
    QStatusBar* StatusBar() const { return status_; }

    QPrinter& Printer() override { return printer_; }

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
