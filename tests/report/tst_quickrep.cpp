// The report components on their own: a small report of one band, drawn onto an
// image and printed to PDF.

#include "report/QuickRep.h"
#include "tests/report/PdfText.h"
#include "tests/support/RenderedSheet.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtTest>

namespace {

// Tests that map boxes to device pixels need a multiple of 96 here: the division below is an
// integer one, so 300 would give a scale of 3 instead of 3.125.
constexpr int Dpi = 288; // three device pixels to a report pixel
constexpr int Scale = Dpi / 96;
// A 10 mm page margin in report pixels of 25.4 / 96 mm each: about 37.795, so not a whole number.
constexpr double MarginPixels = 10.0 / (25.4 / 96.0);

// A band with a rule at row 70 and, over it, one label.
struct Fixture
{
    // Members are built in the order they are declared: the band needs the report, and the rule
    // and the label need the band. Keep that order when adding to them.
    TQuickRep report{nullptr, QStringLiteral("QuickRep1")};
    TQRBand* band = new TQRBand(&report, QStringLiteral("QRBand1"), QSize(400, 200));
    TQRShape* rule = new TQRShape(band, QStringLiteral("QRShape1"));
    TQRLabel* label = new TQRLabel(band, QStringLiteral("QRLabel1"));

    Fixture()
    {
        // The rule runs the band's full width at row 70, and the label covers rows 50 to 77. The
        // rule therefore crosses the label's box and also sticks out on both sides of it.
        rule->SetBounds(QRect(0, 70, 400, 1));
        rule->Shape = TQRShapeType::HorLine;
        // At 12 points, 16 pixels to the em, 28 rows hold one line and part of a second, which the
        // clipping test counts on.
        label->SetBounds(QRect(50, 50, 100, 28));
        QFont font = report.Font();
        font.setPointSize(12);
        font.setBold(true);
        label->SetFont(font);
    }

    QImage Rendered() const { return RenderedSheet(report, Dpi, 120); }
};

// The device pixels of a box given in band pixels.
QRect OnDevice(const QRect& box)
{
    // The margin is scaled first and then cut to a whole pixel: 37.795 * 3 = 113.39 gives 113. The
    // label's box at (50, 50), 100 x 28, becomes (263, 263), 300 x 84.
    const int offset = int(MarginPixels * Scale);
    return QRect(offset + box.left() * Scale, offset + box.top() * Scale, box.width() * Scale, box.height() * Scale);
}

bool Inked(const QImage& image, int x, int y)
{
    // White is 255, so even the faint edge of a smoothed glyph counts as ink.
    return qGray(image.pixel(x, y)) < 250;
}

// The smallest rectangle holding every inked pixel outside the given rows.
QRect InkBounds(const QImage& image, int skipFrom = -1, int skipTo = -1)
{
    // A null rectangle united with a pixel gives that pixel, so the first ink sets the bounds. A
    // blank image returns the null rectangle, which callers can tell by isEmpty().
    QRect bounds;
    for (int y = 0; y < image.height(); ++y) {
        // Both ends are skipped too. With the defaults of -1 no row is, since y starts at 0.
        if (y >= skipFrom && y <= skipTo)
            continue;
        for (int x = 0; x < image.width(); ++x)
            if (Inked(image, x, y))
                bounds |= QRect(x, y, 1, 1);
    }
    return bounds;
}

} // namespace

// Checks a label's drawing, measuring and printing on a fixture that each test builds afresh, so
// no state passes from one test to the next. The drawing tests render the report and look for ink
// at positions worked out by OnDevice; the printing tests go through Print and look at the PDF or
// at the error thrown.
class QuickRepTest : public QObject
{
    Q_OBJECT

private slots:
    void labelIsClippedToItsBox()
    {
        Fixture fixture;
        fixture.label->SetCaption(QStringLiteral("uma frase comprida que não cabe na caixa ").repeated(4));
        const QImage image = fixture.Rendered();
        const QRect box = OnDevice(fixture.label->Bounds());
        const QRect rule = OnDevice(fixture.rule->Bounds());

        // The rule is ink outside the label's box, so its device rows 323 to 325 are left out,
        // with one more on each side for smoothed edges.
        const QRect ink = InkBounds(image, rule.top() - 1, rule.bottom() + 1);
        QVERIFY(!ink.isEmpty());
        QVERIFY2(box.contains(ink), qPrintable(QStringLiteral("ink (%1, %2, %3 x %4) outside the box")
                                                   .arg(ink.left())
                                                   .arg(ink.top())
                                                   .arg(ink.width())
                                                   .arg(ink.height())));
        // The second line is cut through at the box's bottom, not left out.
        int lastRowInk = 0;
        for (int x = box.left(); x <= box.right(); ++x)
            lastRowInk += Inked(image, x, box.bottom());
        QVERIFY(lastRowInk > 0);
        // Without auto-size, neither the long caption nor the drawing may change the box.
        QCOMPARE(fixture.label->Bounds(), QRect(50, 50, 100, 28));
    }

    void labelLeavesWhatLiesUnderItVisible()
    {
        Fixture fixture;
        fixture.label->SetCaption(QStringLiteral("Texto"));
        const QImage image = fixture.Rendered();
        const QRect box = OnDevice(fixture.label->Bounds());
        // The middle one of the rule's three device rows, 324, where a blended edge can't lighten
        // the line.
        const int row = OnDevice(fixture.rule->Bounds()).top() + 1;
        // A label that filled its background would break the rule somewhere between its letters,
        // so each column of the box is tested.
        for (int x = box.left(); x <= box.right(); ++x)
            QVERIFY2(qGray(image.pixel(x, row)) < 128, qPrintable(QString::number(x)));
    }

    // Whether a text fits its box is told as the text is laid out, also
    // where a short text is told without laying it out: the answer changes
    // at the same word, for a box of one line and of two.
    void fitsAsTheTextIsLaidOut_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::newRow("one line") << QRect(16, 72, 545, 20);
        QTest::newRow("two lines") << QRect(16, 129, 545, 39);
    }

    void fitsAsTheTextIsLaidOut()
    {
        QFETCH(QRect, box);
        Fixture fixture;
        fixture.label->SetBounds(box);
        // The image is never drawn on. It only gives the layout a resolution of 96 dpi, so that 12
        // points measure 16 pixels, as in the band.
        QImage device(1, 1, QImage::Format_RGB32);
        device.setDotsPerMeterX(qRound(96 / 0.0254));
        device.setDotsPerMeterY(qRound(96 / 0.0254));
        const QStringList words{"Recebi", "(emos)",   "de:",    "João",  "Wellington", "Ávila,", "Rua",
                                "São",    "Jerônimo", "1.234,", "apto.", "MMWW",       "iiil",   "Câmara"};
        QString caption;
        bool changed = false;
        // The caption grows by one word a turn, so Fits() is compared on both sides of the word
        // where the text stops fitting. The 14 words are gone through repeatedly.
        for (int word = 0; word < 60; ++word) {
            caption += (caption.isEmpty() ? QString() : QStringLiteral(" ")) + words[word % words.size()];
            fixture.label->SetCaption(caption);
            QTextLayout layout(caption, fixture.label->Font(), &device);
            QTextOption option;
            option.setWrapMode(QTextOption::WordWrap);
            layout.setTextOption(option);
            layout.beginLayout();
            qreal height = 0;
            qreal width = 0;
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width has to be set before the line is measured: this call is what fills the
                // line with words.
                line.setLineWidth(box.width());
                height += line.height();
                width = std::max(width, line.naturalTextWidth());
            }
            layout.endLayout();
            // Width can fail by itself, since WordWrap doesn't break a word wider than the box.
            // The 0.01 absorbs rounding in the sums.
            const bool laidOut = width <= box.width() + 0.01 && height <= box.height() + 0.01;
            QVERIFY2(fixture.label->Fits() == laidOut, qPrintable(caption));
            changed = changed || !laidOut;
        }
        // If all 60 captions fitted, the comparisons above would pass without ever reaching the
        // point where the answer changes.
        QVERIFY(changed);
    }

    void autoSizeFitsTheBoxToTheText()
    {
        Fixture fixture;
        fixture.label->SetAutoSize(true);
        fixture.label->SetCaption(QStringLiteral("RECIBO"));
        const QRect one = fixture.label->Bounds();
        QCOMPARE(one.topLeft(), QPoint(50, 50));
        fixture.label->SetCaption(QStringLiteral("RECIBO RECIBO"));
        const QRect two = fixture.label->Bounds();
        QCOMPARE(two.height(), one.height());
        // The 4 stands for the blank between the words, about 4.4 pixels in this font; the
        // tolerance of 2 covers rounding. If one word took 70 pixels, two could take 142 to 146.
        QVERIFY2(std::abs(two.width() - (2 * one.width() + 4)) <= 2, qPrintable(QString::number(two.width())));

        const QImage image = fixture.Rendered();
        const QRect rule = OnDevice(fixture.rule->Bounds());
        const QRect ink = InkBounds(image, rule.top() - 1, rule.bottom() + 1);
        QVERIFY(OnDevice(two).contains(ink));
        // Containment alone would also pass for a box far too wide, so the ink has to fill over
        // nine tenths of it.
        QVERIFY(ink.width() > OnDevice(two).width() * 9 / 10);
    }

    void printUsesTheReportsPageAndSettings()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("page.pdf"));
        Fixture fixture;
        fixture.label->SetCaption(QStringLiteral("Texto"));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // Page, margins, copies and duplex are all set to something the report doesn't use, so the
        // checks below pass only if Print replaces them.
        printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Landscape,
                                          QMarginsF(30, 30, 30, 30), QPageLayout::Millimeter));
        printer.setCopyCount(3);
        printer.setDuplex(QPrinter::DuplexLongSide);
        fixture.report.Print(printer);

        QCOMPARE(printer.copyCount(), 1);
        QCOMPARE(printer.duplex(), QPrinter::DuplexNone);
        const PdfText pdf = ReadPdf(path);
        QCOMPARE(pdf.pages, 1);
        QVERIFY(std::abs(pdf.pageSize.width() - 210) < 0.5 && std::abs(pdf.pageSize.height() - 297) < 0.5);
        // The caption is the only word: the rule is a drawing and yields no text.
        QCOMPARE(pdf.words.size(), 1);
        const QRectF box = BandBoxOnPage(fixture.label->Bounds());
        QVERIFY(std::abs(pdf.words[0].box.left() - box.left()) < 0.6);
        QVERIFY(std::abs(pdf.words[0].box.top() - box.top()) < 0.6);
    }

    void aFileThatCannotBeWrittenIsReportedInTheSystemsWords()
    {
        Fixture fixture;
        QPrinter printer;
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(QStringLiteral("/no-such-folder/receipt.pdf"));
        // The system's words: "No such file or directory" on Linux, Windows' own there.
        QFile probe(printer.outputFileName());
        // Opening the same path directly has to fail as well, or there would be no system message
        // to compare with.
        QVERIFY(!probe.open(QIODevice::WriteOnly));
        const QString systemsWords = probe.errorString();
        QVERIFY(!systemsWords.isEmpty());
        try {
            fixture.report.Print(printer);
            // Reached only when Print returns without throwing.
            QFAIL("no error");
        } catch (const EPrintError& error) {
            QVERIFY2(error.Message().contains(systemsWords), qPrintable(error.Message()));
            QVERIFY(error.Message().contains(QDir::toNativeSeparators(QStringLiteral("/no-such-folder/receipt.pdf"))));
        }
    }

    // A box shows the start of a text of any length exactly as it shows
    // that start alone: the part beyond what the box can show changes
    // nothing on the page.
    void aVeryLongTextShowsItsStartAsTheStartAlone_data()
    {
        QTest::addColumn<QString>("start");
        QTest::addColumn<bool>("centred");

        // Each start must overfill even the taller box below, or the text appended to it would
        // rightly show. This one has 41 * 12 = 492 characters. Each start also ends in a blank, so
        // the appended text can't lengthen its last word.
        const QString words = QStringLiteral("uma frase comprida que não cabe na caixa ").repeated(12);
        QTest::newRow("words") << words << false;
        QTest::newRow("words, centred") << words << true;
        QTest::newRow("line breaks") << QStringLiteral("um\ndois\n\ntrês ").repeated(30) << false;
        QTest::newRow("a word longer than the box") << QString(600, u'x') + QStringLiteral(" depois ") + words << false;
        QTest::newRow("blanks first") << QString(300, u' ') + words << false;
    }

    void aVeryLongTextShowsItsStartAsTheStartAlone()
    {
        QFETCH(QString, start);
        QFETCH(bool, centred);
        Fixture fixture;
        fixture.label->SetAlignment(centred ? TQRAlignment::Centre : TQRAlignment::Left);
        fixture.label->SetCaption(start);
        const QImage alone = fixture.Rendered();
        // Adds 21 * 50000 characters, over a million.
        fixture.label->SetCaption(start + QStringLiteral("mais palavras depois ").repeated(50000));
        QCOMPARE(fixture.Rendered(), alone);

        // A taller box shows more of it, as it would of the start alone.
        fixture.label->SetBounds(QRect(50, 50, 100, 60));
        // The box grew while the long caption stayed set, so a cut of the text chosen for 28 rows
        // and kept for 60 would show up as a difference here.
        const QImage taller = fixture.Rendered();
        fixture.label->SetCaption(start);
        QCOMPARE(taller, fixture.Rendered());
    }
};

// The moc output is included below because the class with Q_OBJECT is declared in this .cpp and
// not in a header.
QTEST_MAIN(QuickRepTest)
#include "tst_quickrep.moc"
