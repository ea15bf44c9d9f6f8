// The receipt page printed by the Windows build, for the Linux build's
// checks of its words (tst_receiptpage reads it with poppler, a Linux
// program a Windows test cannot start): here, the fonts the page asked for
// and what the system gave it; and the same page on one of Windows'
// printers, as the window prints it once its print dialog is closed.
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/SampleReceipt.h"

#include <QDir>
#include <QFileInfo>
#include <QFontInfo>
#include <QPrinter>
#include <QPrinterInfo>
#include <QtTest>

#include <memory>

class PagePrintTest : public QObject
{
    Q_OBJECT

private slots:
    // Every label in the family the layout names, where the system has it
    // (Windows has Arial; Wine has it as Liberation Sans, its look-alike),
    // never a fallback Qt searched for.
    void labelsAreInTheNamedFamily()
    {
        std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        const QList<TQRLabel*> labels = report->findChildren<TQRLabel*>();
        QVERIFY(labels.size() >= 11);
        for (const TQRLabel* label : labels) {
            QCOMPARE(label->Font().family(), QStringLiteral("Arial"));
            const QFontInfo drawn(label->Font());
            QVERIFY2(drawn.family() == QStringLiteral("Arial") || drawn.family() == QStringLiteral("Liberation Sans"),
                     qPrintable(label->objectName() + u' ' + drawn.family()));
            // Bold as designed (the copies' marks are regular).
            QCOMPARE(drawn.bold(), label->Font().bold());
        }
    }

    void printsTheSample()
    {
        const QString path = qEnvironmentVariable("RECIBO_PRINTED_PAGE");
        QVERIFY2(!path.isEmpty(), "RECIBO_PRINTED_PAGE names the file to print to");
        QFile::remove(path);
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        FillReceipt(*report, SampleReceipt);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        try {
            report->Print(printer);
        } catch (const EPrintError& error) {
            QFAIL(qPrintable(error.Message()));
        }
        QVERIFY2(QFileInfo(path).size() > 0, qPrintable(path));
    }

    // Onto the printer scripts/windows-test names (a queue of a CUPS
    // scheduler of its own, which Wine lists as a Windows printer), which it
    // then reads back beside the PDF above.
    void printsTheSampleOnAPrinter()
    {
        const QString name = qEnvironmentVariable("RECIBO_TEST_PRINTER");
        if (name.isEmpty())
            QSKIP("RECIBO_TEST_PRINTER names no printer to print on");
        const QPrinterInfo info = QPrinterInfo::printerInfo(name);
        QVERIFY2(!info.isNull(), qPrintable(name + QStringLiteral(" is not among ") +
                                            QPrinterInfo::availablePrinterNames().join(QStringLiteral(", "))));
        std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        FillReceipt(*report, SampleReceipt);
        QPrinter printer(info, QPrinter::HighResolution);
        try {
            report->Print(printer);
        } catch (const EPrintError& error) {
            QFAIL(qPrintable(error.Message()));
        }
        QCOMPARE(printer.printerState(), QPrinter::Idle);
    }
};

QTEST_MAIN(PagePrintTest)
#include "tst_pageprint.moc"
