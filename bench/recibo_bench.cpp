// Micro-benchmarks: the amount in words against a string-building floor,
// the value field's exit handler, and the receipt page drawn into a PDF and
// onto a 300-dpi image.
#include "entry/Unit1.h"
#include "extens/Extens.h"
#include "report/Receipt.h"
#include "reporting/QuickRep.h"
#include "toolkit/Application.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <array>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Centavos only, units, thousands and the largest amount; all in range, so
// no message box ever opens.
constexpr std::array Amounts{0.01,   0.5,    0.99,    1.0,      7.25,     21.01,    100.0,
                             999.99, 1000.0, 5999.99, 21345.67, 100000.0, 700001.0, 999999.99};

void BM_AmountInWords(benchmark::State& state)
{
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(Extens::AmountInWords(Amounts[i]));
        i = (i + 1) % Amounts.size();
    }
}
BENCHMARK(BM_AmountInWords);

// The least that spelling an amount can cost: the same texts appended word by
// word (each word with the space before it) into a fresh std::string.
void BM_WordsFloor(benchmark::State& state)
{
    std::vector<std::string> texts;
    texts.reserve(Amounts.size());
    std::vector<std::vector<std::string_view>> pieces;
    for (double amount : Amounts)
        texts.push_back(Extens::AmountInWords(amount));
    for (const std::string& text : texts) {
        std::vector<std::string_view>& words = pieces.emplace_back();
        std::size_t start = 0;
        for (std::size_t space = text.find(' ', 1); space != std::string::npos; space = text.find(' ', space + 1)) {
            words.push_back(std::string_view(text).substr(start, space - start));
            start = space;
        }
        words.push_back(std::string_view(text).substr(start));
    }

    std::size_t i = 0;
    for (auto _ : state) {
        std::string result;
        for (std::string_view word : pieces[i])
            result += word;
        benchmark::DoNotOptimize(result);
        i = (i + 1) % pieces.size();
    }
}
BENCHMARK(BM_WordsFloor);

// Leaving the value field: convert, spell, re-show, both fields written.
// Typed values alternate, so that every exit writes new words, as when the
// user changes the value; the second run leaves it on the same value again.
void BM_ValueFieldExit(benchmark::State& state, std::initializer_list<const char*> typed)
{
    TForm1 form;
    std::vector<QString> values;
    for (const char* value : typed)
        values.push_back(QString::fromLatin1(value));
    std::size_t i = 0;
    for (auto _ : state) {
        form.LabeledEdit2->SetText(values[i]);
        form.LabeledEdit2Exit();
        i = (i + 1) % values.size();
    }
    if (form.Memo1->Text().isEmpty())
        state.SkipWithError("the exit handler wrote no words");
}
BENCHMARK_CAPTURE(BM_ValueFieldExit, NewValue, {"5999,99", "5999,98"});
BENCHMARK_CAPTURE(BM_ValueFieldExit, SameValue, {"5999,99"});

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
            QStringLiteral("Av. Paulista, 1000")};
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
