// Micro-benchmarks: the amount in words against a string-building floor,
// the value field's exit handler, and the receipt page drawn into a PDF and
// onto a 300-dpi image.
#include "bench/BareFields.h"
#include "entry/Unit1.h"
#include "extens/Extens.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "toolkit/Application.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdint>
#include <initializer_list>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

// One million amounts spread uniformly over 0,00 to 999 999,99, from a fixed
// seed so that every run spells the same ones. Random amounts keep the branch
// predictor and the caches from learning a short cycle.
const std::vector<double>& RandomAmounts()
{
    static const std::vector<double> amounts = [] {
        std::mt19937_64 generator(20261223);
        std::uniform_int_distribution<long long> centavos(0, 99'999'999);
        std::vector<double> result(1'000'000);
        for (double& amount : result)
            amount = static_cast<double>(centavos(generator)) / 100.0;
        return result;
    }();
    return amounts;
}

void BM_AmountInWords(benchmark::State& state)
{
    const std::vector<double>& amounts = RandomAmounts();
    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string words = Extens::AmountInWords(amounts[i]);
        bytes += words.size();
        benchmark::DoNotOptimize(words);
        if (++i == amounts.size())
            i = 0;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_AmountInWords);

// The least that spelling an amount can cost: strings of the same lengths
// built from the same pieces (each word with the space before it), looked up
// in a small table of distinct pieces and appended into a fresh std::string.
void BM_WordsFloor(benchmark::State& state)
{
    const std::vector<double>& amounts = RandomAmounts();
    std::vector<std::string> dictionary;
    std::map<std::string, std::uint8_t, std::less<>> indexOf;
    std::vector<std::uint8_t> pieces;         // indices into dictionary, amount after amount
    std::vector<std::uint32_t> firstPiece{0}; // where each amount's pieces start
    for (double amount : amounts) {
        const std::string text = Extens::AmountInWords(amount);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t space = text.find(' ', start + 1);
            if (space == std::string::npos)
                space = text.size();
            const std::string piece = text.substr(start, space - start);
            auto found = indexOf.find(piece);
            if (found == indexOf.end()) {
                found = indexOf.emplace(piece, static_cast<std::uint8_t>(dictionary.size())).first;
                dictionary.push_back(piece);
            }
            pieces.push_back(found->second);
            start = space;
        }
        firstPiece.push_back(static_cast<std::uint32_t>(pieces.size()));
    }
    if (dictionary.size() > 255)
        state.SkipWithError("more distinct words than the floor's table holds");

    std::size_t i = 0;
    std::size_t bytes = 0;
    for (auto _ : state) {
        std::string result;
        for (std::uint32_t p = firstPiece[i]; p < firstPiece[i + 1]; ++p)
            result += dictionary[pieces[p]];
        bytes += result.size();
        benchmark::DoNotOptimize(result);
        if (++i == amounts.size())
            i = 0;
    }
    state.counters["bytes"] = benchmark::Counter(static_cast<double>(bytes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_WordsFloor);

// Counts the paints of the widgets it watches.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(std::initializer_list<QWidget*> watched)
    {
        for (QWidget* widget : watched)
            widget->installEventFilter(this);
    }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// Leaving the value field, up to both fields painted again: convert, spell,
// re-show, then every posted event delivered as the event loop would deliver
// it, the window's repaint among them, so that work put off until the paint
// is counted too. Typed values alternate, so that every exit writes new
// words, as when the user changes the value; the second run leaves it on the
// same value again. The third, not a goal, leaves the repaint out (its
// requests are dropped) to tell the handler's share.
void BM_ValueFieldExit(benchmark::State& state, std::initializer_list<const char*> typed, bool repaint)
{
    TForm1 form;
    form.show();
    QCoreApplication::processEvents();
    std::vector<QString> values;
    for (const char* value : typed)
        values.push_back(QString::fromLatin1(value));
    PaintCounter memoPaints{form.Memo1->viewport()};
    PaintCounter editPaints{form.LabeledEdit2};
    std::size_t i = 0;
    for (auto _ : state) {
        form.LabeledEdit2->SetText(values[i]);
        form.LabeledEdit2Exit();
        if (!repaint)
            QCoreApplication::removePostedEvents(&form, QEvent::UpdateRequest);
        QCoreApplication::sendPostedEvents();
        i = (i + 1) % values.size();
    }
    if (form.Memo1->Text().isEmpty())
        state.SkipWithError("the exit handler wrote no words");
    const auto runs = static_cast<int>(state.iterations());
    if (repaint && (editPaints.count < runs || (values.size() > 1 && memoPaints.count < runs)))
        state.SkipWithError("a field was not painted again after each exit");
}
BENCHMARK_CAPTURE(BM_ValueFieldExit, NewValue, {"5999,99", "5999,98"}, true);
BENCHMARK_CAPTURE(BM_ValueFieldExit, SameValue, {"5999,99"}, true);
BENCHMARK_CAPTURE(BM_ValueFieldExit, NewValueNoRepaint, {"5999,99", "5999,98"}, false);

// Qt's own floor for the same exit: a bare QLineEdit and QPlainTextEdit of
// the two fields' sizes and fonts, given the formatted value and its words
// directly (no conversion, no words computed) and painted again the same way.
void BM_ValueFieldFloor(benchmark::State& state)
{
    BareFields bare(&TForm1::LabeledEdit2, &TForm1::Memo1);
    QLineEdit* value = bare.line;
    QPlainTextEdit* words = bare.memo;
    bare.window.show();
    QCoreApplication::processEvents();
    const QString values[] = {QStringLiteral("5.999,99"), QStringLiteral("5.999,98")};
    const QString texts[] = {
        QStringLiteral("Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos."),
        QStringLiteral("Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Oito Centavos.")};
    PaintCounter paints{words->viewport(), value};
    std::size_t i = 0;
    for (auto _ : state) {
        value->setText(values[i]);
        words->setPlainText(texts[i]);
        QCoreApplication::sendPostedEvents();
        i = (i + 1) % 2;
    }
    if (paints.count < 2 * static_cast<int>(state.iterations()))
        state.SkipWithError("a field was not painted again after each change");
}
BENCHMARK(BM_ValueFieldFloor);

Receipt SampleReceipt()
{
    return {QStringLiteral("123"),
            QStringLiteral("5.999,99"),
            QStringLiteral("José da Silva"),
            QStringLiteral("Rua das Flores, 100 - Centro"),
            QString::fromUtf8("Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos."),
            QStringLiteral("Aluguel do mês de março"),
            QStringLiteral("São Paulo"),
            QStringLiteral("22 de dezembro de 2026"),
            QStringLiteral("Maria Souza"),
            QStringLiteral("123.456.789-00"),
            QStringLiteral("Av. Paulista, 1000"),
            599999,
            {}};
}

void BM_PrintPdf(benchmark::State& state)
{
    QObject owner;
    TQuickRep* report = CreateReceiptReport(&owner);
    FillReceipt(*report, SampleReceipt());
    QTemporaryDir dir;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(dir.filePath(QStringLiteral("recibo.pdf")));
    for (auto _ : state)
        report->Print(printer);
}
BENCHMARK(BM_PrintPdf)->Unit(benchmark::kMillisecond);

void BM_RenderImage300dpi(benchmark::State& state)
{
    QObject owner;
    TQuickRep* report = CreateReceiptReport(&owner);
    FillReceipt(*report, SampleReceipt());
    const QSize pixels = report->PageLayout().fullRectPixels(300).size();
    QImage image(pixels, QImage::Format_RGB32);
    const int dotsPerMetre = qRound(300 / 0.0254);
    image.setDotsPerMeterX(dotsPerMetre);
    image.setDotsPerMeterY(dotsPerMetre);
    for (auto _ : state) {
        image.fill(Qt::white);
        QPainter painter(&image);
        report->Render(painter);
    }
}
BENCHMARK(BM_RenderImage300dpi)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    // Brazilian regional settings, as the typed values are written.
    qputenv("LC_ALL", "pt_BR.UTF-8");
    TApplication application(argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
