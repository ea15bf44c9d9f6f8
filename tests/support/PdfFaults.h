// What qpdf and poppler find wrong with a PDF file.
#pragma once

// Needs libqpdf and poppler's pdfinfo.
#include <qpdf/Constants.h>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QString>

#include <sstream>

// What two readers of their own find wrong with a PDF that should hold the
// pages given: qpdf's check, as `qpdf --check` runs it, and poppler's page
// count; empty when both take it.
inline QString FaultsOf(const QString& pdf, int pages)
{
    std::ostringstream said;
    const std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setOutputStreams(&said, &said);
    QPDFJob check;
    check.setLogger(logger);
    const QByteArray name = QFile::encodeName(pdf);
    const char* arguments[] = {"qpdf", "--check", name.constData(), nullptr};
    try {
        check.initializeFromArgv(arguments);
        check.run();
    } catch (const std::exception& error) {
        return pdf + QStringLiteral(": qpdf --check: ") + QString::fromStdString(error.what());
    }
    if (check.getExitCode() != qpdf_exit_success)
        return pdf + QStringLiteral(": qpdf --check:\n") + QString::fromStdString(said.str());
    QProcess info;
    info.start(QStringLiteral("pdfinfo"), {pdf});
    if (!info.waitForFinished(60000))
        return pdf + QStringLiteral(": pdfinfo: ") + info.errorString();
    const QString told = QString::fromUtf8(info.readAllStandardOutput());
    const QRegularExpressionMatch count =
        QRegularExpression(QStringLiteral("^Pages: *(\\d+)$"), QRegularExpression::MultilineOption).match(told);
    if (!count.hasMatch() || count.captured(1).toInt() != pages)
        return pdf + QStringLiteral(": poppler counts not %1 pages:\n").arg(pages) + told +
               QString::fromUtf8(info.readAllStandardError());
    return {};
}
