// The receipt as it reaches paper: printed to PDF through TQuickRep::Print
// and read back with poppler, and rendered to an image to find its lines.

#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/PdfText.h"
#include "tests/report/SampleReceipt.h"
#include "tests/support/HostProgram.h"
#include "tests/support/RenderedSheet.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

const Receipt& Sample = SampleReceipt;

// Label boxes in band pixels.
const QRect NumberBox(9, 10, 180, 23);
const QRect ValueBox(350, 10, 213, 23);
// Sized to its text: in Liberation Sans a little wider than the design's 121.
const QRect TitleBox(206, 3, 128, 38);
const QRect ReceivedBox(16, 72, 545, 20);
const QRect PayerAddressBox(16, 100, 545, 20);
const QRect AmountBox(16, 129, 545, 39);
const QRect ReferenceBox(16, 175, 545, 44);
const QRect CityBox(16, 254, 545, 20);
const QRect IssuerBox(16, 318, 545, 20);
const QRect IssuerAddressBox(16, 355, 545, 20);
const QRect SignatureBox(16, 392, 545, 20);

// nothingElseIsPrinted takes this list as all the places where text may stand, so a label added to
// the receipt needs its box here. The list copies the constants above and has to stay below them,
// as they are initialised in order of definition.
const QList<QRect> AllLabelBoxes{NumberBox,    ValueBox, TitleBox,  ReceivedBox,      PayerAddressBox, AmountBox,
                                 ReferenceBox, CityBox,  IssuerBox, IssuerAddressBox, SignatureBox};

constexpr int Dpi = 300;
// 3.125, not a whole number, so positions are computed as doubles and cut to a pixel only at the
// end.
constexpr double DevicePerPixel = Dpi / 96.0;
constexpr double MarginPixels = 10.0 / (25.4 / 96.0);

// The report is created without a parent, so the returned pointer is its one owner.
std::unique_ptr<TQuickRep> Filled(const Receipt& fields)
{
    std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
    FillReceipt(*report, fields);
    return report;
}

QImage Rendered(const TQuickRep& report)
{
    return RenderedSheet(report, Dpi);
}

// Device pixel of a band position.
int DeviceX(double bandX)
{
    // Band column 16 gives (37.795 + 16) * 3.125 = 168.1, so device column 168.
    return int((MarginPixels + bandX) * DevicePerPixel);
}

bool Dark(const QImage& image, int x, int y)
{
    // Darker than mid-grey: for lines that must be solidly there, where a smoothed edge shouldn't
    // count.
    return qGray(image.pixel(x, y)) < 128;
}

bool Inked(const QImage& image, int x, int y)
{
    // Nearly anything but white: for areas that must stay blank.
    return qGray(image.pixel(x, y)) < 250;
}

} // namespace

// Checks the filled receipt in two ways. initTestCase prints the sample once, and the tests of
// words, page and font read that shared result; tests with other fields print a PDF of their own
// through Printed. Where lines and blank areas matter, the report is rendered to an image and its
// pixels are probed. Positions are written in band pixels and converted by BandBoxOnPage for the
// PDF and by the margin and DevicePerPixel for the image.
class ReceiptPageTest : public QObject
{
    Q_OBJECT

private:
    // The name has to differ from call to call: "sample" in particular is the file that
    // samplePath_ points to by default and that pdffonts reads later.
    PdfText Printed(const Receipt& fields, const QString& name)
    {
        const QString path = dir_.filePath(name + QStringLiteral(".pdf"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // The temporary report lives until the end of this statement, so it outlasts the printing.
        Filled(fields)->Print(printer);
        return ReadPdf(path);
    }

    QTemporaryDir dir_;
    // own_ is always this build's page. sample_ is the page under test: the same file, unless
    // RECIBO_PRINTED_PAGE names another.
    PdfText own_;
    QString samplePath_;
    PdfText sample_;

private slots:
    // Qt Test runs this before the other slots, and if a check here fails it runs none of them, so
    // they can rely on both pages having been read.
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        own_ = Printed(Sample, QStringLiteral("sample"));
        QVERIFY2(own_.pages > 0, "pdftotext could not read the printed receipt");
        // The sample as another build printed it (the Windows one, under
        // Wine, whose fonts are the system's): the checks of its words below
        // hold that page as they hold this build's.
        samplePath_ = qEnvironmentVariable("RECIBO_PRINTED_PAGE", dir_.filePath(QStringLiteral("sample.pdf")));
        sample_ = ReadPdf(samplePath_);
        QVERIFY2(sample_.pages > 0, qPrintable(QStringLiteral("pdftotext could not read %1").arg(samplePath_)));
    }

    // Each word of the other build's page within 0.3 mm of where this build
    // prints it, at each edge of its box.
    void wordsStandWhereThisBuildPrintsThem()
    {
        if (!qEnvironmentVariableIsSet("RECIBO_PRINTED_PAGE"))
            QSKIP("for a page printed by another build: scripts/windows-test gives the Windows build's");
        // Both lists are indexed together below, so a differing count has to end the test here.
        QCOMPARE(sample_.words.size(), own_.words.size());
        for (qsizetype i = 0; i < own_.words.size(); ++i) {
            const PdfWord& there = sample_.words[i];
            const PdfWord& here = own_.words[i];
            QCOMPARE(there.text, here.text);
            // The worst of the four edges decides, so a word that is shifted and one of another
            // size are both caught.
            const double off = std::max(
                {std::abs(there.box.left() - here.box.left()), std::abs(there.box.right() - here.box.right()),
                 std::abs(there.box.top() - here.box.top()), std::abs(there.box.bottom() - here.box.bottom())});
            QVERIFY2(off <= 0.3, qPrintable(QStringLiteral("\"%1\" %2 mm off").arg(here.text).arg(off)));
        }
    }

    void pageIsOneA4SheetInBoldArial()
    {
        QCOMPARE(sample_.pages, 1);
        QVERIFY(std::abs(sample_.pageSize.width() - 210) < 0.5);
        QVERIFY(std::abs(sample_.pageSize.height() - 297) < 0.5);

        const HostRun fonts = RunHostProgram(QStringLiteral("pdffonts"), {samplePath_});
        QVERIFY2(fonts.finished, qPrintable(fonts.error));
        const QStringList rows = QString::fromUtf8(fonts.output).split(u'\n', Qt::SkipEmptyParts);
        // Also guards rows[2] below. A second font, such as a fallback for an accented letter,
        // would add a row and fail here.
        QCOMPARE(rows.size(), 3); // two heading rows and one font
        // Windows' Qt names the bold face by its weight (Arial-0-700).
        QVERIFY2(QRegularExpression(QStringLiteral("^(Arial|LiberationSans)-(Bold|0-700) ")).match(rows[2]).hasMatch(),
                 qPrintable(rows[2]));
    }

    void labelsPrintTheirTextsInTheirBoxes_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<bool>("centred");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("lines");

        QTest::newRow("lnrecibo") << NumberBox << true << "Nº 123" << 1;
        QTest::newRow("lvalor") << ValueBox << true << "VALOR R$ 5.999,99" << 1;
        QTest::newRow("QRLabel1") << TitleBox << false << "RECIBO" << 1;
        QTest::newRow("lrecebi") << ReceivedBox << false << "Recebi (emos) de: João da Silva" << 1;
        QTest::newRow("lendereco") << PayerAddressBox << false << "Endereço: Rua das Flores, 45" << 1;
        // The one text that wraps in this table. Its two printed lines are joined with a blank
        // before comparing, so the place of the break isn't fixed, only the number of lines.
        QTest::newRow("Limportancia") << AmountBox << false
                                      << "A importância de: Cinco Mil, e Novecentos e Noventa e Nove Reais, e "
                                         "Noventa e Nove Centavos."
                                      << 2;
        QTest::newRow("lreferente") << ReferenceBox << false << "Referente Aluguel de dezembro" << 1;
        QTest::newRow("lcidade") << CityBox << false << "São Paulo, 22 de dezembro de 2026" << 1;
        QTest::newRow("lemitente") << IssuerBox << false << "Emitente: Maria Souza CPF/RG: 123.456.789-00" << 1;
        QTest::newRow("lendereco1") << IssuerAddressBox << false << "Endereço: Av. Brasil, 1000" << 1;
        QTest::newRow("lassinatura") << SignatureBox << false << "Assinatura" << 1;
    }

    void labelsPrintTheirTextsInTheirBoxes()
    {
        QFETCH(QRect, box);
        QFETCH(bool, centred);
        QFETCH(QString, text);
        QFETCH(int, lines);

        const QRectF onPage = BandBoxOnPage(box);
        // Found a little beyond the box, so text that strays is caught below.
        const QRectF searched = onPage.adjusted(-3, -3, 3, 3);
        const QStringList printed = sample_.LinesIn(searched);
        // Since no expected text is empty, passing this also means there is a first word to take
        // below.
        QCOMPARE(printed.join(u' '), text);
        QCOMPARE(printed.size(), lines);

        const QList<PdfWord> words = sample_.WordsIn(searched);
        const double firstTop = words.first().box.top();
        // Text starts at the top of its box: up to 0.3 mm above it or 1 mm below it is accepted.
        QVERIFY2(firstTop > onPage.top() - 0.3 && firstTop < onPage.top() + 1.0,
                 qPrintable(QStringLiteral("top %1 mm, box top %2 mm").arg(firstTop).arg(onPage.top())));
        // Both start values lie beyond what an A4 page, 210 mm wide, can give, so the first word
        // replaces them.
        double lineLeft = 1000, lineRight = 0;
        for (const PdfWord& word : words) {
            QVERIFY2(word.box.right() < onPage.right() + 0.2, qPrintable(word.text));
            QVERIFY2(word.box.bottom() < onPage.bottom() + 0.5, qPrintable(word.text));
            lineLeft = std::min(lineLeft, word.box.left());
            lineRight = std::max(lineRight, word.box.right());
            if (!centred)
                QVERIFY2(word.box.left() > onPage.left() - 0.2, qPrintable(word.text));
        }
        // The extent is taken over all the words, which is the line's own extent only because each
        // centred text in the table has one line.
        if (centred)
            QVERIFY2(std::abs((lineLeft + lineRight) / 2 - onPage.center().x()) < 0.6,
                     qPrintable(QStringLiteral("line centre %1 mm, box centre %2 mm")
                                    .arg((lineLeft + lineRight) / 2)
                                    .arg(onPage.center().x())));
        else
            QVERIFY2(lineLeft < onPage.left() + 0.8,
                     qPrintable(QStringLiteral("left %1 mm, box left %2 mm").arg(lineLeft).arg(onPage.left())));
    }

    void nothingElseIsPrinted()
    {
        qsizetype inBoxes = 0;
        for (const QRect& box : AllLabelBoxes)
            inBoxes += sample_.WordsIn(BandBoxOnPage(box).adjusted(-1, -1, 1, 1)).size();
        // A word outside every box makes the sum fall short of the page's total.
        QCOMPARE(inBoxes, sample_.words.size());
    }

    void emptyFieldsPrintOnlyTheCaptions()
    {
        // A Receipt with no field set: what still prints comes from the captions and, in the
        // city's line, the comma.
        const PdfText empty = Printed({}, QStringLiteral("empty"));
        const QList<std::pair<QRect, QString>> expected{
            {NumberBox, "Nº"},
            {ValueBox, "VALOR R$"},
            {TitleBox, "RECIBO"},
            {ReceivedBox, "Recebi (emos) de:"},
            {PayerAddressBox, "Endereço:"},
            {AmountBox, "A importância de:"},
            {ReferenceBox, "Referente"},
            {CityBox, ","},
            {IssuerBox, "Emitente: CPF/RG:"},
            {IssuerAddressBox, "Endereço:"},
            {SignatureBox, "Assinatura"},
        };
        qsizetype words = 0;
        for (const auto& [box, text] : expected) {
            const QRectF onPage = BandBoxOnPage(box).adjusted(-1, -1, 1, 1);
            QCOMPARE(empty.LinesIn(onPage), QStringList{text});
            words += empty.WordsIn(onPage).size();
        }
        // As in nothingElseIsPrinted, equal totals mean that no word stands outside the boxes.
        QCOMPARE(empty.words.size(), words);
        // The comma stands at the start of the city's box.
        const PdfWord comma = empty.WordsIn(BandBoxOnPage(CityBox)).first();
        QVERIFY(comma.box.left() < BandBoxOnPage(CityBox).left() + 0.8);
    }

    void multiLineReferencePrintsItsLines()
    {
        Receipt fields = Sample;
        fields.Reference = QStringLiteral("Aluguel de dezembro\nCondomínio incluso");
        const PdfText printed = Printed(fields, QStringLiteral("reference"));
        const QRectF box = BandBoxOnPage(ReferenceBox);
        QCOMPARE(printed.LinesIn(box),
                 QStringList({QStringLiteral("Referente Aluguel de dezembro"), QStringLiteral("Condomínio incluso")}));
        const QList<PdfWord> words = printed.WordsIn(box);
        const auto second = std::find_if(words.begin(), words.end(),
                                         [](const PdfWord& word) { return word.text == QStringLiteral("Condomínio"); });
        // Has to come before the iterator is used: a missing word would leave it at the end.
        QVERIFY(second != words.end());
        // The second line starts at the box's left edge, not indented to where the text after
        // "Referente" began.
        QVERIFY(second->box.left() < box.left() + 0.8);
        QVERIFY(second->box.bottom() < box.bottom());
    }

    void longTextsStayInTheirBoxes()
    {
        // 17 * 60 characters less the trimmed blank: 1019, far more than any of the boxes can
        // hold.
        const QString longText = QStringLiteral("palavra comprida ").repeated(60).trimmed();
        // Filled by position: eleven long texts, then two members left empty. A change to the
        // order or number of Receipt's members changes which ones are tested here.
        const Receipt fields{longText, longText, longText, longText, longText, longText, longText,
                             longText, longText, longText, longText, {},       {}};
        QCOMPARE(Printed(fields, QStringLiteral("long")).pages, 1);

        // Below the band and right of the receipt's frame the page stays blank.
        const QImage image = Rendered(*Filled(fields));
        // 577 is the right edge of the outer frame, QRShape13. (37.795 + 577) * 3.125 gives column
        // 1921, and the 2 added keeps the frame's own edge out of the search.
        const int frameRight = DeviceX(577) + 2;
        const int bandBottom = int((MarginPixels + 435) * DevicePerPixel) + 2;
        // Every second pixel is enough, as the strokes of bold text are several pixels wide at 300
        // dpi.
        for (int y = 0; y < image.height(); y += 2)
            for (int x = frameRight; x < image.width(); x += 2)
                QVERIFY2(!Inked(image, x, y), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
        for (int y = bandBottom; y < image.height(); y += 4)
            for (int x = 0; x < image.width(); x += 2)
                QVERIFY2(!Inked(image, x, y), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
        // Between two boxes, where a spilling text would run on, no ink: the
        // payer's address ends at 120 and the rule below it starts at 121.
        const int gapRow = int((MarginPixels + 120.5) * DevicePerPixel);
        for (int x = DeviceX(16); x < DeviceX(561); ++x)
            QVERIFY2(!Dark(image, x, gapRow), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(gapRow)));
    }

    // One line of a shape: along a row (horizontal) or a column, its centre
    // in band pixels and its extent.
    void shapesLieWhereTheLayoutPutsThem_data()
    {
        QTest::addColumn<bool>("horizontal");
        QTest::addColumn<double>("centre");
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<bool>("dotted");

        // Lines are one pixel thick and lie inside the shape's box, so their centres are half a
        // pixel in from its edges. QRShape13, at top 62 and 369 high, has its top line at 62.5 and
        // its bottom line at 430.5.
        const auto rectangle = [](const char* name, int left, int top, int width, int height, bool dotted) {
            const QByteArray n(name);
            QTest::newRow(n + " top") << true << top + 0.5 << left << left + width << dotted;
            QTest::newRow(n + " bottom") << true << top + height - 0.5 << left << left + width << dotted;
            QTest::newRow(n + " left") << false << left + 0.5 << top << top + height << dotted;
            QTest::newRow(n + " right") << false << left + width - 0.5 << top << top + height << dotted;
        };
        // For shapes without sides. Each gives two solid lines.
        const auto topAndBottom = [](const char* name, int left, int top, int width, int height) {
            const QByteArray n(name);
            QTest::newRow(n + " top") << true << top + 0.5 << left << left + width << false;
            QTest::newRow(n + " bottom") << true << top + height - 0.5 << left << left + width << false;
        };
        // The rule lies in the middle row of its box, found by integer division: QRShape7 gives
        // 412 + 4 / 2 + 0.5 = 414.5, and a box of height 1 at 148 gives 148.5.
        const auto rule = [](const char* name, int left, int top, int width, int height) {
            QTest::newRow(name) << true << top + height / 2 + 0.5 << left << left + width << false;
        };
        rectangle("QRShape13", 0, 62, 577, 369, false);
        rectangle("QRShape3", 8, 64, 559, 156, true);
        topAndBottom("QRShape8", 16, 93, 549, 29);
        rectangle("QRShape5", 8, 304, 559, 124, true);
        topAndBottom("QRShape6", 16, 338, 549, 38);
        topAndBottom("QRShape4", 16, 245, 549, 34);
        topAndBottom("QRShape2", 344, 4, 223, 34);
        topAndBottom("QRShape1", 6, 4, 187, 34);
        rule("QRShape7", 16, 412, 549, 4);
        rule("QRShape9", 16, 148, 549, 1);
        rule("QRShape10", 16, 167, 549, 1);
        rule("QRShape11", 16, 194, 549, 1);
        rule("QRShape12", 16, 213, 549, 1);
    }

    void shapesLieWhereTheLayoutPutsThem()
    {
        QFETCH(bool, horizontal);
        QFETCH(double, centre);
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(bool, dotted);

        // Empty fields: the captions are short and leave the lines' right
        // parts free of text.
        static const QImage image = Rendered(*Filled({}));
        // Lets the rest of the test treat rows and columns alike: for a vertical line the two
        // coordinates change places.
        const auto pixel = [&](double along, double across) {
            const int a = int((MarginPixels + along) * DevicePerPixel);
            const int c = int((MarginPixels + across) * DevicePerPixel);
            return horizontal ? Dark(image, a, c) : Dark(image, c, a);
        };

        // Along the line, away from its ends and from lines that cross it;
        // the lines across the receipt pass under captions that end before 200.
        const double start = horizontal && from < 100 && to > 400 ? 200.0 : from + 2.0;
        const double end = to - 2.0;
        int dark = 0, samples = 0, changes = 0;
        // Starts as the first sample, so the first turn of the loop never counts as a change.
        bool previous = pixel(start, centre);
        // Moves one device pixel a turn, 0.32 of a band pixel, so no gap in the line is stepped
        // over.
        for (double along = start; along < end; along += 1 / DevicePerPixel, ++samples) {
            const bool here = pixel(along, centre);
            dark += here;
            changes += here != previous;
            previous = here;
        }
        if (dotted) {
            QVERIFY(samples > 100);
            // A dotted line is between a fifth and a half dark. The left side of QRShape5 runs
            // from 306 to 426 and gives about 375 samples, of which more than 75 and fewer than
            // about 187 must be dark.
            QVERIFY2(dark > samples / 5 && dark < samples / 2, qPrintable(QString::number(double(dark) / samples)));
            // The share of dark alone would also pass for one long dash. For the same 120 band
            // pixels, more than 30 changes between dark and light are required.
            QVERIFY2(changes > (end - start) / 4, qPrintable(QString::number(changes)));
        } else {
            // A solid line may not have a single light sample.
            QCOMPARE(dark, samples);
        }
        // On the pixel rows (columns) to either side the paper is blank.
        for (const double side : {centre - 1, centre + 1}) {
            int inked = 0;
            for (double along = start; along < end; along += 1 / DevicePerPixel)
                inked += pixel(along, side);
            // Catches a line drawn too thick or a pixel out of place. Pixels here count through
            // Dark, so a faint smoothed edge is accepted.
            QCOMPARE(inked, 0);
        }
        // The line stops at its box's edge.
        if (horizontal && !dotted) {
            QVERIFY(pixel(to - 0.5, centre));
            // Half a pixel past the end has to be paper, except for lines ending at 567 or 577,
            // which are let off. The check therefore bears on those ending at 565 and 193.
            QVERIFY(!pixel(to + 0.5, centre) || to == 567 || to == 577);
        }
    }
};

QTEST_MAIN(ReceiptPageTest)
#include "tst_receiptpage.moc"
