// Reading the words on a PDF file's pages through poppler, for the tests.
#include "tests/report/PdfText.h"
#include "tests/support/HostProgram.h"

#include <QRegularExpression>
#include <QtTest>

#include <algorithm>

namespace {

// Runs pdftotext over a PDF file and turns its bounding-box output into words placed in
// millimetres, which tests then query by rectangle. ReadPdf fills the word list in output order;
// LinesIn builds on WordsIn, which filters and sorts a copy. Neither query looks at a word's page,
// so words of a file with several pages must be split by page before a box is asked for.
constexpr double MillimetresPerPoint = 25.4 / 72.0;
constexpr double MillimetresPerPixel = 25.4 / 96.0;
constexpr double Margin = 10.0;

QString Unescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
    // The ampersand comes last, so that "&amp;lt;" ends as the literal text "&lt;" and is not
    // unescaped twice into "<".
    text.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return text;
}

} // namespace

QList<PdfWord> PdfText::WordsIn(const QRectF& box) const
{
    QList<PdfWord> found;
    for (const PdfWord& word : words)
        if (box.contains(word.box.center()))
            found.append(word);
    std::sort(found.begin(), found.end(), [](const PdfWord& a, const PdfWord& b) {
        if (std::abs(a.box.top() - b.box.top()) > 1.0)
            return a.box.top() < b.box.top();
        return a.box.left() < b.box.left();
    });
    return found;
}

QStringList PdfText::LinesIn(const QRectF& box) const
{
    QStringList lines;
    // Far above any page, so that the first word always opens a line and last() is never called on
    // an empty list.
    double lineTop = -1000;
    for (const PdfWord& word : WordsIn(box)) {
        // Measured from the line's first word: tops of 20.0, 20.6 and 21.2 give two lines, as the
        // third is 1.2 mm below the first.
        if (std::abs(word.box.top() - lineTop) > 1.0) {
            lines.append(word.text);
            lineTop = word.box.top();
        } else {
            lines.last() += u' ' + word.text;
        }
    }
    return lines;
}

PdfText ReadPdf(const QString& path)
{
    PdfText pdf;
    const HostRun run =
        RunHostProgram(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // qFail records the failure but does not leave this function, hence the return below.
    if (!run.finished)
        QTest::qFail(qPrintable(run.error), __FILE__, __LINE__);
    if (!run.finished || run.exitCode != 0)
        return pdf;
    const QString html = QString::fromUtf8(run.output);

    // One element a line: matched line by line, a file of thousands of
    // pages is read in moments.
    static const QRegularExpression page(QStringLiteral(R"re(^\s*<page width="([\d.]+)" height="([\d.]+)">)re"));
    static const QRegularExpression word(QStringLiteral(
        R"re(^\s*<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    for (const QStringView line : QStringView(html).split(u'\n')) {
        if (line.contains(QLatin1StringView("<word "))) {
            const auto match = word.match(line);
            if (!match.hasMatch())
                continue;
            const QPointF topLeft(match.capturedView(1).toDouble(), match.capturedView(2).toDouble());
            const QPointF bottomRight(match.capturedView(3).toDouble(), match.capturedView(4).toDouble());
            // The page's own element has already been counted, so its index is one less than the
            // count.
            pdf.words.append({Unescape(match.captured(5)),
                              QRectF(topLeft * MillimetresPerPoint, bottomRight * MillimetresPerPoint),
                              std::max(pdf.pages - 1, 0)});
        } else if (line.contains(QLatin1StringView("<page "))) {
            const auto match = page.match(line);
            if (!match.hasMatch())
                continue;
            if (pdf.pages++ == 0)
                pdf.pageSize =
                    QSizeF(match.capturedView(1).toDouble(), match.capturedView(2).toDouble()) * MillimetresPerPoint;
        }
    }
    return pdf;
}

QRectF BandBoxOnPage(const QRectF& pixels)
{
    // The margin shifts the position only: a box at left 16, 545 wide, starts at 14.23 mm and is
    // 144.2 mm wide.
    return QRectF(Margin + pixels.left() * MillimetresPerPixel, Margin + pixels.top() * MillimetresPerPixel,
                  pixels.width() * MillimetresPerPixel, pixels.height() * MillimetresPerPixel);
}
