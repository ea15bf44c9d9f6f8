// The receipt number on each page of a batch's PDF, read back by poppler's pdftotext.
#pragma once

#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The number on each page of a PDF, in page order.
inline QStringList PdfNumbers(const QString& pdf, int first = 0, int last = 0)
{
    QProcess process;
    QStringList arguments{QStringLiteral("-layout")};
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    process.start(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"));
    if (!process.waitForFinished(300000) || process.exitCode() != 0)
        return {process.errorString()};
    QStringList numbers;
    static const QRegularExpression number(QStringLiteral("Nº +(\\S+) +RECIBO"));
    QStringList pages = QString::fromUtf8(process.readAllStandardOutput()).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (const QString& page : pages) {
        const QRegularExpressionMatch match = number.match(page);
        numbers << (match.hasMatch() ? match.captured(1) : QStringLiteral("<none>"));
    }
    return numbers;
}
