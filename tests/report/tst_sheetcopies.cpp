// Two copies of the receipt on one sheet, as printed to PDF and drawn onto
// an image: both copies whole, their marks, and the line to cut along.

#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/report/PdfText.h"
#include "tests/support/RenderedSheet.h"

#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <memory>

namespace {

// Matched to Receipt's members by position. eachCopyCarriesEveryLabelInItsBox_data() repeats these
// texts, so both change together.
const Receipt Sample{
    QStringLiteral("42"),
    QStringLiteral("1.250,00"),
    QStringLiteral("Fulano de Tal"),
    QStringLiteral("Rua das Flores, 45"),
    QStringLiteral("Um Mil, e Duzentos e Cinquenta Reais."),
    QStringLiteral("Aluguel de dezembro"),
    QStringLiteral("Recife"),
    QStringLiteral("22 de dezembro de 2026"),
    QStringLiteral("Maria Souza"),
    QStringLiteral("123.456.789-00"),
    QStringLiteral("Av. Brasil, 1000"),
    {},
    {},
};

// 148.5 mm: the height of the cut line, and also how far the second copy lies below the first.
constexpr double SheetMiddle = 297.0 / 2; // mm
constexpr double Margin = 10.0;           // mm
constexpr double FrameRight = 577;        // band pixels
constexpr int Dpi = 150;

// Builds a new report holding the sample, with the number of copies passed through
// SetCopiesPerSheet(), which keeps only 1 or 2.
std::unique_ptr<TQuickRep> Filled(int copies)
{
    std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
    FillReceipt(*report, Sample);
    SetCopiesPerSheet(*report, copies);
    return report;
}

// A box of the band in millimetres on the page, in the given copy.
QRectF InCopy(const QRectF& bandPixels, int copy)
{
    // Copy 0 is the upper one and stays where a single receipt would be; copy 1 is the same box
    // 148.5 mm further down.
    return BandBoxOnPage(bandPixels).translated(0, copy * SheetMiddle);
}

bool Inked(const QImage& image, int x, int y)
{
    // Stricter than in the other report tests: greys of 200 and above pass as paper, so faint
    // smoothing is not taken for ink.
    return qGray(image.pixel(x, y)) < 200;
}

int Device(double millimetres)
{
    // Rounds to the nearest device pixel, so a position may be one off from where the line was
    // drawn; the tests allow for that. The sheet's middle gives 876.97, so row 877.
    return qRound(millimetres / 25.4 * Dpi);
}

} // namespace

// Compares two printed sheets, both made once in initTestCase(): single_, with one receipt, is the
// measure for two_, with two. Tests of other settings build a report of their own.
class SheetCopiesTest : public QObject
{
    Q_OBJECT

private:
    // The number of copies is part of the file name, so the two sheets do not overwrite each
    // other.
    PdfText Printed(int copies)
    {
        const QString path = dir_.filePath(QStringLiteral("copies-%1.pdf").arg(copies));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        Filled(copies)->Print(printer);
        return ReadPdf(path);
    }

    QTemporaryDir dir_;
    PdfText single_;
    PdfText two_;

private slots:
    void initTestCase()
    {
        QVERIFY(dir_.isValid());
        single_ = Printed(1);
        two_ = Printed(2);
        // Stops the whole run if nothing could be read, since nearly every test relies on the
        // printed sheets.
        QVERIFY2(two_.pages > 0, "pdftotext could not read the printed sheet");
    }

    void copiesPerSheetIsOneOrTwo_data()
    {
        QTest::addColumn<int>("asked");
        QTest::addColumn<int>("kept");
        QTest::newRow("one") << 1 << 1;
        QTest::newRow("two") << 2 << 2;
        // Anything other than 1 or 2 falls back to one copy; it is not brought to the nearest
        // allowed value, so 3 gives 1 and not 2.
        QTest::newRow("none") << 0 << 1;
        QTest::newRow("three") << 3 << 1;
        QTest::newRow("negative") << -2 << 1;
    }

    void copiesPerSheetIsOneOrTwo()
    {
        QFETCH(int, asked);
        QFETCH(int, kept);
        std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        // A new report starts with one copy. This is checked before the setter is called, which is
        // why Filled() is not used here.
        QCOMPARE(CopiesPerSheet(*report), 1);
        SetCopiesPerSheet(*report, asked);
        QCOMPARE(CopiesPerSheet(*report), kept);
    }

    void twoCopiesShareOneA4Page()
    {
        QCOMPARE(two_.pages, 1);
        QVERIFY(std::abs(two_.pageSize.width() - 210) < 0.5);
        QVERIFY(std::abs(two_.pageSize.height() - 297) < 0.5);
    }

    void eachCopyCarriesEveryLabelInItsBox_data()
    {
        QTest::addColumn<QRect>("box");
        QTest::addColumn<QString>("text");

        QTest::newRow("lnrecibo") << QRect(9, 10, 180, 23) << "Nº 42";
        QTest::newRow("lvalor") << QRect(350, 10, 213, 23) << "VALOR R$ 1.250,00";
        QTest::newRow("QRLabel1") << QRect(206, 3, 128, 38) << "RECIBO";
        QTest::newRow("lrecebi") << QRect(16, 72, 545, 20) << "Recebi (emos) de: Fulano de Tal";
        QTest::newRow("lendereco") << QRect(16, 100, 545, 20) << "Endereço: Rua das Flores, 45";
        QTest::newRow("Limportancia") << QRect(16, 129, 545, 39)
                                      << "A importância de: Um Mil, e Duzentos e Cinquenta Reais.";
        QTest::newRow("lreferente") << QRect(16, 175, 545, 44) << "Referente Aluguel de dezembro";
        QTest::newRow("lcidade") << QRect(16, 254, 545, 20) << "Recife, 22 de dezembro de 2026";
        QTest::newRow("lemitente") << QRect(16, 318, 545, 20) << "Emitente: Maria Souza CPF/RG: 123.456.789-00";
        QTest::newRow("lendereco1") << QRect(16, 355, 545, 20) << "Endereço: Av. Brasil, 1000";
        QTest::newRow("lassinatura") << QRect(16, 392, 545, 20) << "Assinatura";
    }

    // Goes through both copies for each label, checking first its text, then that it stays in its
    // box, then its place against the single sheet.
    void eachCopyCarriesEveryLabelInItsBox()
    {
        QFETCH(QRect, box);
        QFETCH(QString, text);
        for (int copy = 0; copy < 2; ++copy) {
            const QRectF onPage = InCopy(box, copy);
            // Searched 3 mm beyond the box so that straying words are found, and then refused by
            // the tighter limits on each word.
            QCOMPARE(two_.LinesIn(onPage.adjusted(-3, -3, 3, 3)).join(u' '), text);
            for (const PdfWord& word : two_.WordsIn(onPage.adjusted(-3, -3, 3, 3))) {
                QVERIFY2(onPage.adjusted(-0.3, -0.3, 0.3, 0.5).contains(word.box),
                         qPrintable(QStringLiteral("copy %1: %2").arg(copy + 1).arg(word.text)));
            }
            // Placed exactly as on the single sheet, half a sheet lower.
            const QList<PdfWord> alone = single_.WordsIn(BandBoxOnPage(box).adjusted(-3, -3, 3, 3));
            // Words are compared by their place in the two lists, so the lists must be equally
            // long before either is indexed.
            const QList<PdfWord> here = two_.WordsIn(onPage.adjusted(-3, -3, 3, 3));
            QCOMPARE(here.size(), alone.size());
            // Taking copy * 148.5 mm off the top brings the lower copy back onto the upper one.
            // The limit of 0.05 mm leaves room for rounding only.
            for (qsizetype i = 0; i < here.size(); ++i)
                QVERIFY(std::abs(here[i].box.top() - copy * SheetMiddle - alone[i].box.top()) < 0.05 &&
                        std::abs(here[i].box.left() - alone[i].box.left()) < 0.05);
        }
    }

    void copiesAreMarkedRightOfTheFrame()
    {
        // Beside the frame's top, between the frame and the right margin.
        const QRectF besideFrame(Margin + FrameRight * MillimetresPerPixel, Margin + 60 * MillimetresPerPixel,
                                 200 - (Margin + FrameRight * MillimetresPerPixel), 8);
        // The strip searched starts at the frame's right side, about 162.7 mm, and ends at 200 mm,
        // the paper's 210 less the right margin. It is 8 mm high, and moving it down by half a
        // sheet finds the second mark.
        QCOMPARE(two_.LinesIn(besideFrame), QStringList{QStringLiteral("1ª via")});
        QCOMPARE(two_.LinesIn(besideFrame.translated(0, SheetMiddle)), QStringList{QStringLiteral("2ª via")});
        // A mark must begin to the right of the frame, not just reach into the strip.
        for (const PdfWord& word : two_.WordsIn(besideFrame) + two_.WordsIn(besideFrame.translated(0, SheetMiddle)))
            QVERIFY2(word.box.left() > Margin + FrameRight * MillimetresPerPixel, qPrintable(word.text));
    }

    void cutSignStandsAtTheLinesLeft()
    {
        // A strip across the full width, from 140.5 to 149 mm. Finding a single word in it also
        // shows that neither copy has text near the cut.
        const QList<PdfWord> atCut = two_.WordsIn(QRectF(0, SheetMiddle - 8, 210, 8.5));
        QCOMPARE(atCut.size(), 1);
        QCOMPARE(atCut.first().text, QStringLiteral("✂"));
        // The sign starts at the left margin, between 9.7 and 13 mm, and stands on the line: its
        // lower edge may reach at most 0.3 mm below it.
        QVERIFY(atCut.first().box.left() > Margin - 0.3 && atCut.first().box.left() < Margin + 3);
        QVERIFY(atCut.first().box.bottom() < SheetMiddle + 0.3);
    }

    // Each mark counts as two words, "1ª" and "via", which gives the 2 * 2; the 1 is the cut sign.
    void nothingElseIsPrinted()
    {
        // Every word of the two-copy sheet is a word of one of the copies,
        // its mark or the cut sign.
        QCOMPARE(two_.words.size(), 2 * single_.words.size() + 2 * 2 + 1);
    }

    void singleSheetHasNoMarksNorCut()
    {
        for (const PdfWord& word : single_.words) {
            QVERIFY2(word.text != QStringLiteral("via") && word.text != QStringLiteral("✂"), qPrintable(word.text));
            // The receipt on a single sheet stays in the upper half, where the first of two copies
            // would be.
            QVERIFY(word.box.bottom() < SheetMiddle);
        }
    }

    void dashedCutLineRunsAcrossTheMiddle()
    {
        const QImage sheet = RenderedSheet(*Filled(2), Dpi);
        const int row = Device(SheetMiddle);
        // Some row within a device pixel of the middle carries the line.
        int bestRow = -1;
        int bestInk = 0;
        // Rounding may put the thin line on a row next to the computed one, so the row with the
        // most ink out of three is taken. If none has ink, bestRow stays -1 and the check after
        // the loop fails.
        for (int y = row - 1; y <= row + 1; ++y) {
            int ink = 0;
            for (int x = 0; x < sheet.width(); ++x)
                ink += Inked(sheet, x, y);
            if (ink > bestInk) {
                bestInk = ink;
                bestRow = y;
            }
        }
        QVERIFY(bestRow >= 0);
        int first = -1, last = -1, gaps = 0;
        for (int x = 0; x < sheet.width(); ++x) {
            // Walks the inked pixels from left to right. A gap is counted whenever one is not
            // directly next to the last: with ink at 59, 60, 61 and 64, the step from 61 to 64
            // counts as one.
            if (!Inked(sheet, x, bestRow))
                continue;
            if (first < 0)
                first = x;
            else if (x > last + 1)
                ++gaps;
            last = x;
        }
        // The line runs from margin to margin, 10 to 200 mm, which is columns 59 to 1181.
        QVERIFY2(std::abs(first - Device(Margin)) <= 1, qPrintable(QString::number(first)));
        QVERIFY2(std::abs(last - Device(200)) <= 2, qPrintable(QString::number(last)));
        QVERIFY2(gaps > 50, qPrintable(QString::number(gaps))); // dashed, not solid
        // Bounds how much of the line is ink. For a span of 1122 pixels, more than 374 and fewer
        // than 1009 must be inked, so neither scattered dots nor a nearly solid line passes.
        QVERIFY(bestInk > (last - first) / 3 && bestInk < (last - first) * 9 / 10);

        // Between the first copy's frame and the line, and the line and the
        // second copy, the sheet is blank but for the scissors.
        const int firstBottom = Device(Margin + 432 * MillimetresPerPixel);
        const int secondTop = Device(SheetMiddle + Margin);
        // Rows 736 to 934 with these sizes, leaving a little room at the frame above and the copy
        // below.
        for (int y = firstBottom + 2; y < secondTop - 1; ++y) {
            // The cut line itself, and a row on either side for smoothing.
            if (std::abs(y - bestRow) <= 1)
                continue;
            // Starts 18 mm from the paper's edge, so the scissors at the left margin are not met.
            for (int x = Device(Margin + 8); x < sheet.width(); ++x)
                QVERIFY2(!Inked(sheet, x, y), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
        }
    }

    void manyReceiptsInOneJobCarryTwoCopiesOnEachSheet()
    {
        const QString path = dir_.filePath(QStringLiteral("job.pdf"));
        std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        // Set once before any receipt is filled in. The checks below show that filling the report
        // again for each page leaves this choice alone.
        SetCopiesPerSheet(*report, 2);
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        // The callback is given the page's index, counted from 0, and fills the same report anew
        // for that page, so the three sheets carry the numbers 100, 101 and 102.
        report->PrintPages(printer, 3, [&](int page) {
            Receipt fields = Sample;
            fields.Number = QString::number(100 + page);
            FillReceipt(*report, fields);
        });
        const PdfText job = ReadPdf(path);
        QCOMPARE(job.pages, 3);
        // Every sheet carries its receipt twice, and the cut sign once.
        QMap<QString, int> numbers;
        int scissors = 0, marks = 0;
        for (const PdfWord& word : job.words) {
            // Picks out the receipt numbers by their form. The sample's "1000" also starts with 10
            // but has four characters, so it is not counted.
            if (word.text.size() == 3 && word.text.startsWith(QStringLiteral("10")))
                ++numbers[word.text];
            scissors += word.text == QStringLiteral("✂");
            marks += word.text == QStringLiteral("via");
        }
        // Comparing the whole map also catches a number that is missing, repeated on another
        // sheet, or not expected at all.
        QCOMPARE(numbers, (QMap<QString, int>{{"100", 2}, {"101", 2}, {"102", 2}}));
        QCOMPARE(scissors, 3);
        QCOMPARE(marks, 3 * 2);
    }

    void twoCopiesAreDrawnOnlyWhereTheSheetHoldsThem_data()
    {
        QTest::addColumn<QPageSize::PageSizeId>("paper");
        QTest::addColumn<QPageLayout::Orientation>("orientation");
        QTest::addColumn<bool>("fit");
        // A copy is 115 mm tall below a 10 mm margin: a sheet holds two when
        // its half is at least 125 mm tall.
        QTest::newRow("A4 upright") << QPageSize::A4 << QPageLayout::Portrait << true;
        // Half of the sheet's height decides. A4 on its side is 210 mm high, and 105 is too
        // little, as it is for upright A5. Letter gives 139.7 upright but about 108 on its side,
        // and A3 on its side 148.5.
        QTest::newRow("A4 landscape") << QPageSize::A4 << QPageLayout::Landscape << false;
        QTest::newRow("A5 upright") << QPageSize::A5 << QPageLayout::Portrait << false;
        QTest::newRow("Letter upright") << QPageSize::Letter << QPageLayout::Portrait << true;
        QTest::newRow("Letter landscape") << QPageSize::Letter << QPageLayout::Landscape << false;
        QTest::newRow("A3 landscape") << QPageSize::A3 << QPageLayout::Landscape << true;
    }

    // Where two copies would overlap, each sheet carries one copy, whole and
    // unmarked; the choice of two stays for a sheet that holds them.
    void twoCopiesAreDrawnOnlyWhereTheSheetHoldsThem()
    {
        QFETCH(QPageSize::PageSizeId, paper);
        QFETCH(QPageLayout::Orientation, orientation);
        QFETCH(bool, fit);
        std::unique_ptr<TQuickRep> report = Filled(2);
        // A copy of the report's layout is changed and handed back, so everything but paper and
        // orientation stays as the report had it.
        QPageLayout layout = report->PageLayout();
        layout.setPageSize(QPageSize(paper));
        layout.setOrientation(orientation);
        report->SetPageLayout(layout);
        QCOMPARE(report->TwoCopiesFit(), fit);
        // Paper too small for two copies must not alter the choice itself, only what is drawn.
        QCOMPARE(CopiesPerSheet(*report), 2);

        // Named after the table's row, so each paper gets a file of its own.
        const QString path = dir_.filePath(QStringLiteral("%1.pdf").arg(QTest::currentDataTag()));
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        report->Print(printer);
        const PdfText printed = ReadPdf(path);
        QCOMPARE(printed.pages, 1);
        // The same words are expected as on the A4 sheets printed at the start, with marks and cut
        // sign only where two copies fit.
        QCOMPARE(printed.words.size(), fit ? two_.words.size() : single_.words.size());
        const auto count = [&](const QString& text) {
            return std::count_if(printed.words.begin(), printed.words.end(),
                                 [&](const PdfWord& word) { return word.text == text; });
        };
        QCOMPARE(count(QStringLiteral("✂")), fit ? 1 : 0);
        QCOMPARE(count(QStringLiteral("RECIBO")), fit ? 2 : 1);
        // A copy drawn too low would run off the sheet's lower edge.
        for (const PdfWord& word : printed.words)
            QVERIFY2(word.box.bottom() <= printed.pageSize.height(), qPrintable(word.text));
    }

    void singleSheetIsLeftBlankBelowTheReceipt()
    {
        const QImage sheet = RenderedSheet(*Filled(1), Dpi);
        // Starts just below the receipt, 436 band pixels under the margin, and goes down to the
        // paper's edge, so a cut line or a second copy drawn by mistake would be met.
        for (int y = Device(Margin + 436 * MillimetresPerPixel); y < sheet.height(); y += 2)
            for (int x = 0; x < sheet.width(); x += 2)
                QVERIFY2(!Inked(sheet, x, y), qPrintable(QStringLiteral("ink at %1, %2").arg(x).arg(y)));
    }
};

QTEST_MAIN(SheetCopiesTest)
#include "tst_sheetcopies.moc"
