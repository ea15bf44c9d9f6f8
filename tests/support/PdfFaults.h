// What qpdf and poppler find wrong with a PDF file.
#pragma once

// Needs recibo_test_qpdf and poppler's pdfinfo.
#include "tests/support/HostProgram.h"
#include "tests/support/Qpdf.h"

#include <QFile>
#include <QRegularExpression>
#include <QString>

// What two readers of their own find wrong with a PDF that should hold the
// pages given: qpdf's check, as `qpdf --check` runs it, and poppler's page
// count; empty when both take it.
inline QString FaultsOf(const QString& pdf, int pages)
{
    if (const QString said = QpdfCheck(pdf); !said.isEmpty())
        return pdf + QStringLiteral(": qpdf --check: ") + said;
    const HostRun info = RunHostProgram(QStringLiteral("pdfinfo"), {pdf});
    if (!info.finished)
        return pdf + QStringLiteral(": pdfinfo: ") + info.error;
    const QString told = QString::fromUtf8(info.output);
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("^Pages: *(\\d+)$"), QRegularExpression::MultilineOption).match(told);
    if (!count.hasMatch() || count.captured(1).toInt() != pages)
        return pdf + QStringLiteral(": poppler counts not %1 pages:\n").arg(pages) + told + info.error;
    return {};
}
