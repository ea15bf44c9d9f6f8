// qpdf's reading of a PDF on Windows: its program, where Windows has no qpdf
// library for the tests (under Wine the Linux machine's own qpdf).
#include "tests/support/HostProgram.h"
#include "tests/support/Qpdf.h"

#include <QFile>
#include <QTemporaryDir>

#include <stdexcept>

namespace {

// qpdf's exit statuses: 0 clean, 3 read with warnings.
constexpr int Warnings = 3;

} // namespace

QString QpdfCheck(const QString& pdf)
{
    const HostRun check = RunHostProgram(QStringLiteral("qpdf"), {QStringLiteral("--check"), pdf});
    if (!check.finished)
        return check.error;
    if (check.exitCode != 0)
        return QStringLiteral("\n") + QString::fromLocal8Bit(check.output) + check.error;
    return {};
}

QpdfReading QpdfRead(const QString& pdf)
{
    const HostRun count = RunHostProgram(QStringLiteral("qpdf"), {QStringLiteral("--show-npages"), pdf});
    if (!count.finished || (count.exitCode != 0 && count.exitCode != Warnings))
        throw std::runtime_error(qPrintable(pdf + QStringLiteral(": ") + count.error));
    return {std::size_t(count.output.trimmed().toULongLong()), count.exitCode == Warnings};
}

QByteArray QpdfRewritten(const QByteArray& file, bool objectStreams)
{
    QTemporaryDir folder;
    const QString in = folder.filePath(QStringLiteral("part.pdf"));
    const QString out = folder.filePath(QStringLiteral("rewritten.pdf"));
    QFile part(in);
    if (!part.open(QIODevice::WriteOnly) || part.write(file) != file.size())
        throw std::runtime_error("could not write the part for qpdf");
    part.close();
    // There beforehand, so that its name is given to the machine's qpdf as one of its paths.
    if (QFile placeholder(out); !placeholder.open(QIODevice::WriteOnly))
        throw std::runtime_error("could not make room for qpdf's output");
    const HostRun rewrite =
        RunHostProgram(QStringLiteral("qpdf"), {objectStreams ? QStringLiteral("--object-streams=generate")
                                                              : QStringLiteral("--object-streams=disable"),
                                                in, out});
    if (!rewrite.finished || (rewrite.exitCode != 0 && rewrite.exitCode != Warnings))
        throw std::runtime_error(qPrintable(QStringLiteral("qpdf: ") + rewrite.error));
    QFile written(out);
    if (!written.open(QIODevice::ReadOnly))
        throw std::runtime_error("qpdf wrote nothing");
    return written.readAll();
}
