// qpdf's reading of a PDF: its check, its page count, its rewriting.
#include "tests/support/Qpdf.h"

#include <qpdf/Buffer.hh>
#include <qpdf/Constants.h>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFJob.hh>
#include <qpdf/QPDFLogger.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>
#include <qpdf/QPDFWriter.hh>

#include <QFile>

#include <memory>
#include <sstream>

QString QpdfCheck(const QString& pdf)
{
    // Output and errors share one stream, so the report keeps qpdf's order.
    std::ostringstream said;
    const std::shared_ptr<QPDFLogger> logger = QPDFLogger::create();
    logger->setOutputStreams(&said, &said);
    QPDFJob check;
    check.setLogger(logger);
    // Held in a variable because the argument array only points into its bytes.
    const QByteArray name = QFile::encodeName(pdf);
    const char* arguments[] = {"qpdf", "--check", name.constData(), nullptr};
    try {
        check.initializeFromArgv(arguments);
        check.run();
    } catch (const std::exception& error) {
        return QString::fromStdString(error.what());
    }
    // Warnings alone also give a status other than success, so they count as faults; the leading
    // line break keeps the result from being empty even if qpdf said nothing.
    if (check.getExitCode() != qpdf_exit_success)
        return QStringLiteral("\n") + QString::fromStdString(said.str());
    return {};
}

QpdfReading QpdfRead(const QString& pdf)
{
    QPDF file;
    // Only silences the printing: anyWarnings() below still sees them. A file qpdf cannot read at
    // all throws to the caller.
    file.setSuppressWarnings(true);
    file.processFile(QFile::encodeName(pdf).constData());
    return {QPDFPageDocumentHelper(file).getAllPages().size(), file.anyWarnings()};
}

QByteArray QpdfRewritten(const QByteArray& file, bool objectStreams)
{
    QPDF pdf;
    // qpdf reads from the caller's bytes without copying them, so they must outlive this object;
    // "part" is just the name used in its messages.
    pdf.processMemoryFile("part", file.constData(), std::size_t(file.size()));
    QPDFWriter writer(pdf);
    writer.setOutputMemory();
    writer.setObjectStreamMode(objectStreams ? qpdf_o_generate : qpdf_o_disable);
    writer.write();
    const std::shared_ptr<Buffer> written = writer.getBufferSharedPointer();
    // Copied out, since the buffer goes when this function returns.
    return QByteArray(reinterpret_cast<const char*>(written->getBuffer()), qsizetype(written->getSize()));
}
