// From a click on "Imprimir..." to the first painted page of the preview,
// against a bare QPrintPreviewWidget painting one blank A4 page (and, to tell
// the page from the window, the same widget painting the receipt's page), and
// the same click with 1 MiB of text in every field, and such a receipt's
// preview alone (filled into the report while the entry window's own fields
// hold an ordinary receipt, so that the window's drawing of them is left out). Prints the median of each in ms, and the
// largest ratio of a click to the bare widget timed beside it.
#include "bench/AfterPaint.h"
#include "entry/Unit1.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "toolkit/Application.h"

#include <QElapsedTimer>
#include <QGraphicsView>
#include <QPainter>
#include <QPrintPreviewWidget>
#include <QPrinter>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The viewport that shows a print preview's pages.
bool IsPreviewPage(QObject* object)
{
    auto* view = qobject_cast<QGraphicsView*>(object->parent());
    return view && view->viewport() == object && qobject_cast<QPrintPreviewWidget*>(view->parent());
}

// Milliseconds from `open` to the end of the first paint of a preview page;
// the preview's window is closed there.
double TimeToFirstPage(const std::function<void()>& open)
{
    QElapsedTimer clock;
    double elapsed = -1;
    AfterPaint painted(IsPreviewPage, [&](QWidget* page) {
        if (elapsed < 0)
            elapsed = static_cast<double>(clock.nsecsElapsed()) / 1e6;
        page->window()->close();
    });
    clock.start();
    open();
    if (elapsed < 0) {
        std::fputs("preview_bench: no preview page was painted\n", stderr);
        std::exit(1);
    }
    return elapsed;
}

// A bare preview widget of one A4 page: blank, or the receipt's page when a
// report is given.
void OpenBarePreview(const TQuickRep* report)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    if (report)
        report->SetupPrinter(printer);
    QPrintPreviewWidget preview(&printer);
    preview.setAttribute(Qt::WA_DeleteOnClose, false);
    QObject::connect(&preview, &QPrintPreviewWidget::paintRequested, [report](QPrinter* target) {
        QPainter painter(target);
        if (report)
            report->Render(painter);
    });
    preview.resize(900, 700);
    QEventLoop loop;
    // Closing the top-level preview ends the wait, as the report's preview does.
    struct CloseWatcher : QObject
    {
        QEventLoop* loop;
        bool eventFilter(QObject*, QEvent* event) override
        {
            if (event->type() == QEvent::Close)
                loop->quit();
            return false;
        }
    } watcher;
    watcher.loop = &loop;
    preview.installEventFilter(&watcher);
    preview.show();
    loop.exec();
}

void Fill(TForm1& form, const QString& text)
{
    for (TLabeledEdit* edit :
         {form.LabeledEdit1, form.LabeledEdit2, form.LabeledEdit3, form.LabeledEdit4, form.LabeledEdit5,
          form.LabeledEdit6, form.LabeledEdit7, form.LabeledEdit8, form.LabeledEdit9})
        edit->SetText(text);
    form.Memo1->SetText(text);
    form.Memo2->SetText(text);
}

} // namespace

int main(int argc, char** argv)
{
    // preview_bench [runs [runs with 1 MiB fields]]
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const int bigRuns = argc > 2 ? std::atoi(argv[2]) : 5;
    // Brazilian regional settings, as the typed values are written.
    qputenv("LC_ALL", "pt_BR.UTF-8");
    TApplication application(argc, argv);
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();

    form.LabeledEdit1->SetText(QStringLiteral("123"));
    form.LabeledEdit2->SetText(QStringLiteral("5999,99"));
    form.LabeledEdit2Exit();
    form.LabeledEdit3->SetText(QStringLiteral("José da Silva"));
    form.Memo2->SetText(QStringLiteral("Aluguel do mês de março"));
    form.LabeledEdit5->SetText(QStringLiteral("São Paulo"));
    form.LabeledEdit5Exit();
    form.LabeledEdit7->SetText(QStringLiteral("Maria Souza"));

    // One of each first: fonts, the printer list and the style load once,
    // and the click fills the report that the bare preview of the page draws.
    const auto click = [&] { form.SpeedButton1Click(); };
    const auto blank = [] { OpenBarePreview(nullptr); };
    const auto page = [&] { OpenBarePreview(form.QuickRep1); };
    TimeToFirstPage(click);
    TimeToFirstPage(blank);
    TimeToFirstPage(page);

    std::vector<double> bare;
    std::vector<double> barePage;
    std::vector<double> receipt;
    double worst = 0;
    for (int i = 0; i < runs; ++i) {
        bare.push_back(TimeToFirstPage(blank));
        barePage.push_back(TimeToFirstPage(page));
        receipt.push_back(TimeToFirstPage(click));
        worst = std::max(worst, receipt.back() / bare.back());
    }

    // The same receipt as the form's page shows it, previewed by a report
    // of its own (the window's report shows the window's receipt).
    const Receipt ordinary = form.PageReceipt();
    TQuickRep* alone = CreateReceiptReport(&form);
    const auto reportAlone = [alone](const Receipt& fields) {
        return [alone, fields] {
            FillReceipt(*alone, fields);
            alone->Preview();
        };
    };
    std::vector<double> small;
    std::vector<double> bigReport;
    std::vector<double> big;
    if (bigRuns > 0) {
        // A word of ten letters and a space, repeated to 1 MiB.
        const QString text = QStringLiteral("Abcdefghij ").repeated(1024 * 1024 / 11);
        Receipt large;
        for (const ReceiptField& field : ReceiptFields)
            large.*field.member = text;
        TimeToFirstPage(reportAlone(ordinary));
        for (int i = 0; i < bigRuns; ++i) {
            small.push_back(TimeToFirstPage(reportAlone(ordinary)));
            bigReport.push_back(TimeToFirstPage(reportAlone(large)));
        }
        Fill(form, text);
        for (int i = 0; i < bigRuns; ++i)
            big.push_back(TimeToFirstPage(click));
    }

    std::printf("preview_bare_ms %.3f\npreview_bare_page_ms %.3f\npreview_receipt_ms %.3f\n", Median(bare),
                Median(barePage), Median(receipt));
    if (runs > 0)
        std::printf("preview_worst_ratio %.3f\n", worst);
    if (!big.empty())
        std::printf("preview_big_input_ms %.3f\npreview_report_ms %.3f\npreview_big_report_ms %.3f\n", Median(big),
                    Median(small), Median(bigReport));
    return 0;
}
