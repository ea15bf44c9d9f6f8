// What poppler reads from a PDF file: its words with their boxes, its page count and size.
#pragma once

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>

// What poppler reads from a PDF file: the words on its pages with their
// boxes, and its page count and size. Positions in millimetres from the
// page's top-left corner.
struct PdfWord
{
    QString text;
    QRectF box;
    int page = 0; // 0-based
};

struct PdfText
{
    QSizeF pageSize; // of the first page
    int pages = 0;
    QList<PdfWord> words;

    // The lines of words whose centres lie in the box, top to bottom, each
    // line's words joined by one space.
    QStringList LinesIn(const QRectF& box) const;
    // The words whose centres lie in the box, in reading order.
    QList<PdfWord> WordsIn(const QRectF& box) const;
};

// Runs pdftotext -bbox; an unreadable file gives no pages.
PdfText ReadPdf(const QString& path);

// A report box in band pixels, on the page in millimetres.
QRectF BandBoxOnPage(const QRectF& pixels);
