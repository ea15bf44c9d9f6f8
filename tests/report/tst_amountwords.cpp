// The amount in words on the page: the longest words of all amounts up to
// 999.999,99, found part by part, printed to PDF and read back with poppler,
// lie whole within the label's two lines, on one and two copies a sheet.

#include "checks/IssueChecks.h"
#include "extens/Extens.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/PdfText.h"

#include <QFontMetricsF>
#include <QImage>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>
#include <set>
#include <vector>

namespace {

// The label's box in band pixels.
const QRect AmountBox(16, 129, 545, 39);
const QRect ReceivedBox(16, 72, 545, 20);
constexpr double SheetMiddle = 297.0 / 2; // mm
const QString Lead = QStringLiteral("A importância de: ");

// An amount as its three groups: thousands, units (Reais) and centavos.
struct Amount
{
    int thousands, units, centavos;

    int Key() const { return (thousands * 1000 + units) * 100 + centavos; }
    double Value() const { return thousands * 1000.0 + units + centavos / 100.0; }
    QString Words() const { return QString::fromStdString(Extens::SpellAmount(Value()).value_or("")); }
    QString Shown() const
    {
        return QStringLiteral("%1.%2,%3")
            .arg(thousands)
            .arg(units, 3, 10, QChar(u'0'))
            .arg(centavos, 2, 10, QChar(u'0'));
    }
};

// Finds the amounts whose words, broken into lines greedily at `width`
// band pixels in the page's 12 point bold Arial, need a third line. Only
// amounts with all three groups are looked at: leaving a group out drops
// words (and "Mil," becomes "Mil"), which never lengthens a line. Each word
// is measured on its own; the line's state after the thousands and the
// Reais is carried over, so that the centavos are tried only where the
// second line has begun.
class LongestWords
{
public:
    LongestWords()
    {
        device_.setDotsPerMeterX(qRound(96 / 0.0254));
        device_.setDotsPerMeterY(qRound(96 / 0.0254));
        QFont font(QStringLiteral("Arial"), 12);
        font.setStyleHint(QFont::SansSerif);
        font.setHintingPreference(QFont::PreferNoHinting);
        font.setBold(true);
        metrics_ = std::make_unique<QFontMetricsF>(font, &device_);
        space_ = metrics_->horizontalAdvance(u' ');
        for (int group = 1; group < 1000; ++group) {
            const QString digits = QStringLiteral("%1").arg(group, 3, 10, QChar(u'0'));
            groups_[group] = Widths(QString::fromStdString(Extens::GroupInWords(digits.toStdString())));
        }
        lead_ = Widths(Lead);
    }

    std::vector<Amount> NeedingThreeLines(double width) const
    {
        const std::vector<double> thousandsEnd = Widths(QStringLiteral("Mil, e"));
        const std::vector<double> unitsEnd = Widths(QStringLiteral("Reais, e"));
        // The centavos' words, from the start of a line, widest first.
        std::vector<std::pair<double, int>> centavos;
        for (int group = 1; group < 100; ++group) {
            std::vector<double> words = groups_[group];
            words.push_back(Width(group == 1 ? QStringLiteral("Centavo.") : QStringLiteral("Centavos.")));
            double run = 0;
            for (double word : words)
                run += space_ + word;
            centavos.push_back({run, group});
        }
        std::sort(centavos.rbegin(), centavos.rend());

        std::vector<Amount> found;
        for (int thousands = 1; thousands < 1000; ++thousands) {
            Line line;
            line.Add(lead_, space_, width);
            line.Add(groups_[thousands], space_, width);
            line.Add(thousandsEnd, space_, width);
            for (int units = 1; units < 1000; ++units) {
                Line next = line;
                next.Add(groups_[units], space_, width);
                next.Add(unitsEnd, space_, width);
                if (next.lines > 2) {
                    for (int group = 1; group < 100; ++group)
                        found.push_back({thousands, units, group});
                    continue;
                }
                // On the first line the centavos, far shorter than a line,
                // reach the second at most; on the second, all of them must
                // fit after what stands there.
                if (next.lines < 2)
                    continue;
                for (const auto& [run, group] : centavos) {
                    if (next.x + run <= width)
                        break;
                    found.push_back({thousands, units, group});
                }
            }
        }
        std::sort(found.begin(), found.end(), [](const Amount& a, const Amount& b) { return a.Key() < b.Key(); });
        return found;
    }

private:
    struct Line
    {
        int lines = 1;
        double x = -1; // no word yet

        void Add(const std::vector<double>& words, double space, double width)
        {
            for (double word : words) {
                if (x < 0) {
                    x = word;
                } else if (x + space + word > width) {
                    ++lines;
                    x = word;
                } else {
                    x += space + word;
                }
            }
        }
    };

    double Width(const QString& word) const { return metrics_->horizontalAdvance(word); }
    std::vector<double> Widths(const QString& text) const
    {
        std::vector<double> widths;
        for (const QString& word : text.split(u' ', Qt::SkipEmptyParts))
            widths.push_back(Width(word));
        return widths;
    }

    QImage device_{1, 1, QImage::Format_RGB32};
    std::unique_ptr<QFontMetricsF> metrics_;
    double space_ = 0;
    std::vector<double> groups_[1000];
    std::vector<double> lead_;
};

Receipt WithWords(const QString& words)
{
    Receipt receipt;
    receipt.Number = QStringLiteral("1");
    receipt.ReceivedFrom = QStringLiteral("Recebido");
    receipt.AmountInWords = words;
    return receipt;
}

} // namespace

class AmountWordsTest : public QObject
{
    Q_OBJECT

private:
    // Prints one receipt per page, `copies` a sheet, into one PDF file.
    PdfText Printed(const std::vector<Receipt>& receipts, int copies, const QString& name)
    {
        const QString path = dir_.filePath(name + QStringLiteral(".pdf"));
        std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        SetCopiesPerSheet(*report, copies);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        report->PrintPainted(printer, int(receipts.size()), [&](QPainter& painter, int page) {
            PaintReceipt(receipts[std::size_t(page)], copies, painter, report->PageLayout());
        });
        return ReadPdf(path);
    }

    QTemporaryDir dir_;
    // Needing a third line with a little more room than the box has, and
    // with a little less: found by the words' widths, the longest words of all.
    std::set<int> surely_;
    std::set<int> nearly_;
    std::vector<Amount> longest_;
    // Those needing a third line with a pixel less room.
    std::vector<Amount> edge_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        const LongestWords words;
        for (const Amount& amount : words.NeedingThreeLines(AmountBox.width() + 1))
            surely_.insert(amount.Key());
        edge_ = words.NeedingThreeLines(AmountBox.width() - 1);
        for (const Amount& amount : edge_)
            nearly_.insert(amount.Key());
        longest_ = words.NeedingThreeLines(AmountBox.width() - 6);
        qInfo("%zu amounts need a third line at 12 points even with a pixel more room, %zu with a pixel less; %zu are "
              "looked at",
              surely_.size(), edge_.size(), longest_.size());
        // The amounts first found cut, and more.
        QVERIFY(surely_.count(Amount{444, 457, 54}.Key()));
        QVERIFY(surely_.count(Amount{454, 454, 54}.Key()));
        QVERIFY(surely_.size() > 50);
        QVERIFY(longest_.size() > surely_.size());
    }

    void longestWordsPrintWholeInTwoLines_data()
    {
        QTest::addColumn<int>("copies");
        QTest::addColumn<bool>("all");
        QTest::newRow("one copy a sheet") << 1 << true;
        // The second copy is the first moved down the sheet: those at the
        // edge of the regular size are enough.
        QTest::newRow("two copies a sheet") << 2 << false;
    }

    void longestWordsPrintWholeInTwoLines()
    {
        QFETCH(int, copies);
        QFETCH(bool, all);
        const std::vector<Amount>& amounts = all ? longest_ : edge_;
        std::vector<Receipt> receipts;
        for (const Amount& amount : amounts)
            receipts.push_back(WithWords(amount.Words()));
        const PdfText pdf = Printed(receipts, copies, QStringLiteral("longest-%1").arg(copies));
        QCOMPARE(pdf.pages, int(amounts.size()));

        std::vector<PdfText> pages(amounts.size());
        for (const PdfWord& word : pdf.words)
            pages[std::size_t(word.page)].words.append(word);
        std::size_t smaller = 0;
        for (std::size_t page = 0; page < pages.size(); ++page) {
            const Amount& amount = amounts[page];
            const QString expected = Lead + receipts[page].AmountInWords;
            for (int copy = 0; copy < copies; ++copy) {
                const QRectF box = BandBoxOnPage(AmountBox).translated(0, copy * SheetMiddle);
                const QString where = QStringLiteral("R$ %1, copy %2").arg(amount.Shown()).arg(copy + 1);
                const QStringList lines = pages[page].LinesIn(box);
                QVERIFY2(lines.join(u' ') == expected,
                         qPrintable(where + QStringLiteral(": ") + lines.join(QStringLiteral(" / "))));
                QVERIFY2(lines.size() <= 2, qPrintable(where));
                const QList<PdfWord> words = pages[page].WordsIn(box);
                for (const PdfWord& word : words)
                    QVERIFY2(word.box.bottom() < box.bottom() + 0.3 && word.box.right() < box.right() + 0.2,
                             qPrintable(where + QStringLiteral(": ") + word.text));

                // Smaller only where the regular size would cut it: the same
                // height as the payer's 12 points, or less.
                const QList<PdfWord> payer =
                    pages[page].WordsIn(BandBoxOnPage(ReceivedBox).translated(0, copy * SheetMiddle));
                QVERIFY(!payer.isEmpty());
                const double regular = payer.first().box.height();
                const double height = words.first().box.height();
                if (surely_.count(amount.Key())) {
                    QVERIFY2(height < regular * 0.97, qPrintable(where));
                    smaller += copy == 0;
                } else if (!nearly_.count(amount.Key())) {
                    // Words needing a third line only with a pixel less
                    // room may go either way; the others keep their size.
                    QVERIFY2(std::abs(height - regular) < 0.01, qPrintable(where));
                }
            }
        }
        QCOMPARE(smaller, surely_.size());
    }

    void longestWordsAreNotReportedCut()
    {
        const auto settings = Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil));
        for (const Amount& amount : longest_) {
            Receipt receipt = WithWords(amount.Words());
            receipt.Value = amount.Shown();
            const QStringList cut = CutFields(receipt);
            QVERIFY2(cut.isEmpty(), qPrintable(amount.Shown() + QStringLiteral(": ") + cut.join(u',')));
            const QStringList findings = IssueChecks::Findings(receipt, cut, settings);
            QVERIFY2(!findings.join(u' ').contains(QStringLiteral("não cabe")), qPrintable(findings.join(u' ')));
        }
    }

    // Words typed into the box, not the program's: a text that fits only a
    // little smaller is printed so; one too long for the smallest size is
    // still found cut.
    void typedWordsAreCutOnlyWhenTooLongForTheSmallestSize_data()
    {
        QTest::addColumn<QString>("words");
        QTest::addColumn<bool>("cut");
        const QString longest =
            QStringLiteral("Quatrocentos e Quarenta e Quatro Mil, e Quatrocentos e Cinqüenta e Sete Reais, e "
                           "Cinqüenta e Quatro Centavos.");
        QTest::newRow("regular size") << QStringLiteral("Cem Reais (pagos em dinheiro).") << false;
        QTest::newRow("a little smaller") << longest + QStringLiteral(" (em dinheiro)") << false;
        QTest::newRow("too long") << longest + QStringLiteral(" Pagos em dinheiro, na data abaixo, ao emitente.")
                                  << true;
        QTest::newRow("three lines") << QStringLiteral("Cem Reais.\nPagos\nem dinheiro.") << true;
    }

    void typedWordsAreCutOnlyWhenTooLongForTheSmallestSize()
    {
        QFETCH(QString, words);
        QFETCH(bool, cut);
        const Receipt receipt = WithWords(words);
        QCOMPARE(CutFields(receipt).contains(QStringLiteral("A importância de")), cut);
        if (cut)
            return;
        const PdfText pdf = Printed({receipt}, 1, QStringLiteral("typed"));
        const QRectF box = BandBoxOnPage(AmountBox);
        QCOMPARE(pdf.LinesIn(box).join(u' '), (Lead + words).simplified());
        for (const PdfWord& word : pdf.WordsIn(box))
            QVERIFY2(word.box.bottom() < box.bottom() + 0.3, qPrintable(word.text));
    }
};

QTEST_MAIN(AmountWordsTest)
#include "tst_amountwords.moc"
