// The receipt number on each page of a batch's PDF, read back by poppler's pdftotext.
#pragma once

#include "tests/support/HostProgram.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

// The number on each page of a PDF, in page order.
inline QStringList PdfNumbers(const QString& pdf, int first = 0, int last = 0)
{
    QStringList arguments{QStringLiteral("-layout")};
    if (first > 0)
        arguments << QStringLiteral("-f") << QString::number(first) << QStringLiteral("-l") << QString::number(last);
    const HostRun run = RunHostProgram(QStringLiteral("pdftotext"), arguments << pdf << QStringLiteral("-"), 300000);
    if (!run.finished || run.exitCode != 0)
        return {run.error};
    QStringList numbers;
    static const QRegularExpression number(QStringLiteral("Nº +(\\S+) +RECIBO"));
    QStringList pages = QString::fromUtf8(run.output).split(u'\f');
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    for (const QString& page : pages) {
        const QRegularExpressionMatch match = number.match(page);
        numbers << (match.hasMatch() ? match.captured(1) : QStringLiteral("<none>"));
    }
    return numbers;
}
