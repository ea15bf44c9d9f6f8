// Reading the words on a PDF file's pages through poppler, for the tests.
#include "tests/report/PdfText.h"
#include "tests/support/Finished.h"

#include <QProcess>
#include <QRegularExpression>

#include <algorithm>

namespace {

constexpr double MillimetresPerPoint = 25.4 / 72.0;
constexpr double MillimetresPerPixel = 25.4 / 96.0;
constexpr double Margin = 10.0;

QString Unescape(QString text)
{
    text.replace(QLatin1String("&lt;"), QLatin1String("<"));
    text.replace(QLatin1String("&gt;"), QLatin1String(">"));
    text.replace(QLatin1String("&quot;"), QLatin1String("\""));
    text.replace(QLatin1String("&apos;"), QLatin1String("'"));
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
    double lineTop = -1000;
    for (const PdfWord& word : WordsIn(box)) {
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
    QProcess process;
    process.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    if (!Finished(process, 30000) || process.exitCode() != 0)
        return pdf;
    const QString html = QString::fromUtf8(process.readAllStandardOutput());

    static const QRegularExpression page(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
    auto pages = page.globalMatch(html);
    QList<qsizetype> pageStarts;
    while (pages.hasNext()) {
        const auto match = pages.next();
        pageStarts.append(match.capturedStart());
        if (pdf.pages++ == 0)
            pdf.pageSize = QSizeF(match.captured(1).toDouble(), match.captured(2).toDouble()) * MillimetresPerPoint;
    }
    static const QRegularExpression word(
        QStringLiteral(R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">(.*?)</word>)re"));
    auto words = word.globalMatch(html);
    int onPage = -1;
    while (words.hasNext()) {
        const auto match = words.next();
        while (onPage + 1 < pageStarts.size() && pageStarts[onPage + 1] < match.capturedStart())
            ++onPage;
        const QPointF topLeft(match.captured(1).toDouble(), match.captured(2).toDouble());
        const QPointF bottomRight(match.captured(3).toDouble(), match.captured(4).toDouble());
        pdf.words.append({Unescape(match.captured(5)),
                          QRectF(topLeft * MillimetresPerPoint, bottomRight * MillimetresPerPoint),
                          std::max(onPage, 0)});
    }
    return pdf;
}

QRectF BandBoxOnPage(const QRectF& pixels)
{
    return QRectF(Margin + pixels.left() * MillimetresPerPixel, Margin + pixels.top() * MillimetresPerPixel,
                  pixels.width() * MillimetresPerPixel, pixels.height() * MillimetresPerPixel);
}
