#pragma once

#include <QPrinter>
#include <QWidget>

class QLabel;
class QPrintPreviewWidget;
class TQuickRep;

// The report's preview window, "Print Preview": the page, zoom, page
// navigation, printing, page set-up, saving as PDF and closing. It is a
// window of its own that closes together with its owner.
class TQRPreview : public QWidget
{
    Q_OBJECT

public:
    TQRPreview(TQuickRep& report, QWidget* owner);

    // Draws the page again from the report.
    void Refresh();

    QPrintPreviewWidget* PreviewWidget() const { return view_; }

    // The printer the Print command sets up and prints on.
    QPrinter& Printer() { return printer_; }

    // A plain file name for saving a report of that title: no folders, no
    // characters that file systems refuse, ".pdf" at the end.
    static QString PdfFileName(const QString& title);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Print();
    void PageSetup();
    void ExportPdf();
    void PrintOn(QPrinter& printer);
    void ShowPage();

    TQuickRep& report_;
    QPrinter printer_;
    QPrintPreviewWidget* view_;
    QLabel* pageLabel_;
};
