// The window a report is previewed in, as the report drives it: what it is
// handed to show, and what it tells. The window layer makes it (TQRPreview)
// and hands the report the way to make one (TQuickRep::SetPreviewMaker).
#pragma once

#include <QPageLayout>
#include <QPrinter>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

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

// A preview window as its report sees it. It asks its report nothing:
// Print, Save and Open are told by signals, and whoever issues the page
// answers by choosing the printer or the file here and delivering the page
// through Deliver; a failure is told by Failed, for the window layer's error
// box, so the preview opens no message box itself.
class TQRPreviewWindow : public QWidget
{
    Q_OBJECT

public:
    using QWidget::QWidget;

    // Shows these pages from now on, and draws them.
    virtual void Refresh(TQRPreviewPages pages) = 0;

    // The printer the Print command sets up and prints on.
    virtual QPrinter& Printer() = 0;

    // The print dialog on Printer(); true when the user accepted it (and
    // PrinterChosen told what was chosen).
    virtual bool ChoosePrinter() = 0;
    // The file dialog for saving the page, PDF or prepared, offering a name
    // made from the title; empty when the user cancelled.
    virtual std::optional<TQRSaveChoice> ChooseSaveFile() = 0;
    // Runs `deliver`, which prints or writes the page (throwing Exception
    // when that fails) and returns false when nothing was issued after all;
    // a failure is told by Failed. Issued follows a delivery, and
    // `savedTo` is then told on the status line.
    virtual bool Deliver(const std::function<bool()>& deliver, const QString& savedTo = {}) = 0;
    // A prepared report written to `path` by `save`; its failure is told by Failed.
    virtual void SavePrepared(const std::function<void()>& save, const QString& path) = 0;
    // The answer to OpenRequested: opened, or the message why not (told by Failed).
    virtual void Opened(const QString& path) = 0;
    virtual void NotOpened(const QString& message) = 0;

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
};
