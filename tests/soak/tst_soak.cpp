// Many previews and prints in one process, and fields far larger than any
// receipt needs. The sanitizer build runs this too, so a leak per preview or
// per print shows up there; the memory figure is read by scripts/bench.
#include "bench/AfterPaint.h"
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/QuickRep.h"
#include "tests/support/HostProgram.h"
#include "toolkit/Application.h"

#include <QGraphicsView>
#include <QPrintPreviewWidget>
#include <QPrinter>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#ifdef Q_OS_WIN
#include <windows.h>
// windows.h first
#include <psapi.h>
#else
#include <unistd.h>
#endif

#include <fstream>
#include <memory>

namespace {

int CountFromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

// Resident memory of this process, in bytes.
double ResidentBytes()
{
#ifdef Q_OS_WIN
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return 0;
    return static_cast<double>(counters.WorkingSetSize);
#else
    std::ifstream statm("/proc/self/statm");
    long size = 0;
    long resident = 0;
    statm >> size >> resident;
    return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE));
#endif
}

int PdfPages(const QString& path)
{
    const HostRun pdfinfo = RunHostProgram(QStringLiteral("pdfinfo"), {path});
    if (!pdfinfo.finished)
        QTest::qFail(qPrintable(pdfinfo.error), __FILE__, __LINE__);
    if (!pdfinfo.finished || pdfinfo.exitCode != 0)
        return -1;
    const QRegularExpressionMatch pages =
        QRegularExpression(QStringLiteral("^Pages:\\s+(\\d+)$"), QRegularExpression::MultilineOption)
            .match(QString::fromLocal8Bit(pdfinfo.output));
    return pages.hasMatch() ? pages.captured(1).toInt() : -1;
}

bool IsPreviewPage(QObject* object)
{
    auto* view = qobject_cast<QGraphicsView*>(object->parent());
    return view && view->viewport() == object && qobject_cast<QPrintPreviewWidget*>(view->parent());
}

} // namespace

class SoakTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<TForm1> form_;
    QTemporaryDir dir_;

    // Clicks "Imprimir..." and closes the preview once its page has been
    // painted; returns the preview's page count, or -1 if no page was painted.
    int PreviewOnce()
    {
        int pages = -1;
        AfterPaint painted(IsPreviewPage, [&](QWidget* page) {
            if (auto* preview = qobject_cast<TQRPreview*>(page->window()))
                pages = preview->PreviewWidget()->pageCount();
            page->window()->close();
        });
        // A preview that never paints would wait for ever.
        QTimer guard;
        guard.setSingleShot(true);
        connect(&guard, &QTimer::timeout, this, [this] {
            if (TQRPreview* preview = TQRPreview::Of(*form_->QuickRep1))
                preview->close();
        });
        guard.start(60000);
        form_->SpeedButton1->click();
        return pages;
    }

    // Prints the receipt as it stands into a new PDF file; its page count.
    int PrintOnce(int index)
    {
        const QString path = dir_.filePath(QStringLiteral("recibo-") + QString::number(index) + QStringLiteral(".pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        form_->QuickRep1->Print(printer);
        return PdfPages(path);
    }

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        form_ = std::make_unique<TForm1>();
        form_->show();
        QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
        form_->LabeledEdit1->SetText(QStringLiteral("123"));
        form_->LabeledEdit2->SetText(QStringLiteral("5.999,99"));
        form_->LabeledEdit3->SetText(QStringLiteral("José da Silva"));
        form_->Memo1->SetText(
            QStringLiteral("Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos."));
        form_->Memo2->SetText(QStringLiteral("Aluguel do mês de março"));
        form_->LabeledEdit5->SetText(QStringLiteral("São Paulo"));
        form_->LabeledEdit7->SetText(QStringLiteral("Maria Souza"));
    }

    void cleanup() { form_.reset(); }

    void previewsAndPrintsRepeatedly()
    {
        const int previews = CountFromEnvironment("RECIBO_SOAK_PREVIEWS", 20);
        const int prints = CountFromEnvironment("RECIBO_SOAK_PRINTS", 10);

        // One of each first: fonts, styles and the printer list load once.
        QCOMPARE(PreviewOnce(), 1);
        QCOMPARE(PrintOnce(0), 1);
        const double before = ResidentBytes();

        for (int i = 0; i < previews; ++i) {
            QCOMPARE(PreviewOnce(), 1);
            QVERIFY(!form_->QuickRep1->PreviewWindow());
        }
        for (int i = 1; i <= prints; ++i)
            QCOMPARE(PrintOnce(i), 1);

        const double growth = (ResidentBytes() - before) / (1024.0 * 1024.0);
        qInfo().noquote() << "soak: resident growth" << QString::number(growth, 'f', 2) << "MiB over" << previews
                          << "previews and" << prints << "PDF prints";
    }

    // 1 MiB in every field: the labels clip it, so the page stays one page.
    void hugeFieldsStayOnOnePage()
    {
        const QString huge = QStringLiteral("Abcdefghij ").repeated(1024 * 1024 / 11);
        for (TLabeledEdit* edit :
             {form_->LabeledEdit1, form_->LabeledEdit2, form_->LabeledEdit3, form_->LabeledEdit4, form_->LabeledEdit5,
              form_->LabeledEdit6, form_->LabeledEdit7, form_->LabeledEdit8, form_->LabeledEdit9})
            edit->SetText(huge);
        form_->Memo1->SetText(huge);
        form_->Memo2->SetText(huge);
        QCOMPARE(form_->Memo2->Text().size(), huge.size());

        QCOMPARE(PreviewOnce(), 1);
        QVERIFY(!form_->QuickRep1->PreviewWindow());
        QCOMPARE(PrintOnce(0), 1);
    }
};

int main(int argc, char** argv)
{
    TApplication application(argc, argv);
    SoakTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_soak.moc"
