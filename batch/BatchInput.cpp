// The batch's input read: a file or standard input, its encoding, and the faults its rows hold told.
#include "batch/BatchInput.h"

#include "batch/BatchFailure.h"
#include "batch/Messages.h"
#include "platform/Console.h"

#include <QFile>

#include <cstdio>

#include <sys/stat.h>

namespace Batch {

// Turns the name given for a batch's spreadsheet into UTF-8 bytes, and later tells the faults
// found in its rows. ReadInput gets the raw bytes, DecodeInput refuses the encodings it cannot
// take and converts the rest, and TellInputErrors runs once a BatchFile holds the rows' faults.
// They share no state, so each is given the input's name again, with "-" for standard input. What
// stops the batch here leaves as a BatchFailure with ExitInputErrors.
QString InputName(const QString& input)
{
    return input == QStringLiteral("-") ? QStringLiteral("<stdin>") : input;
}

QByteArray ReadInput(const QString& input)
{
    // A pipe, named or not, is read as standard input is, to its end; what
    // never ends or is no stream of bytes is refused before it is opened.
    if (struct stat status{};
        input != QStringLiteral("-") && stat(QFile::encodeName(input).constData(), &status) == 0) {
        // A path that stat cannot find skips both refusals and fails at the open below, whose
        // error text gives the reason.
        if (S_ISDIR(status.st_mode))
            throw BatchFailure(ExitInputErrors, input + QStringLiteral(": é uma pasta, não uma planilha"));
        if (!S_ISREG(status.st_mode) && !S_ISFIFO(status.st_mode))
            throw BatchFailure(ExitInputErrors, input + QStringLiteral(": não é um arquivo comum nem um pipe"));
    }
    if (input == QStringLiteral("-"))
        Platform::ReadStandardInputAsBytes();
    // Opened from a descriptor, QFile does not close it, so descriptor 0 outlives this object.
    QFile file;
    // Standard input by its descriptor: Windows' Qt did not read a pipe through its FILE.
    const bool opened = input == QStringLiteral("-") ? file.open(0, QIODevice::ReadOnly)
                                                     : (file.setFileName(input), file.open(QIODevice::ReadOnly));
    // Reads errorString only when called, so it words a failed open and a failed read alike.
    const auto unreadable = [&] {
        return BatchFailure(ExitInputErrors,
                            InputName(input) + QStringLiteral(": não foi possível ler: ") + file.errorString());
    };
    if (!opened)
        throw unreadable();
    // readAll returns what it got before a fault, so only the error check keeps a cut-off
    // spreadsheet from passing as a whole one.
    QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw unreadable();
    return bytes;
}

QByteArray DecodeInput(const QByteArray& bytes, const QString& input)
{
    // Read byte by byte, its letters would be as many unknown columns.
    if (const std::optional<QString> wide = Csv::WideEncoding(bytes))
        throw BatchFailure::Told(ExitInputErrors, InputName(input) + QStringLiteral(":1: a planilha está em ") + *wide +
                                                      QStringLiteral("; salve-a como CSV UTF-8 e tente de novo"));
    if (const std::optional<Csv::MixedEncoding> mixed = Csv::FindMixedEncoding(bytes))
        throw BatchFailure::Told(
            ExitInputErrors, InputName(input) + u':' + QString::number(mixed->otherLine) +
                                 QStringLiteral(": o arquivo mistura duas codificações: UTF-8 (como na linha ") +
                                 QString::number(mixed->utf8Line) +
                                 QStringLiteral(") e outra (como nesta linha); salve-o de novo numa só codificação"));
    return Csv::ToUtf8(bytes);
}

void TellInputErrors(const BatchFile& file, const QString& input, bool acceptWarnings)
{
    if (file.Errors().empty())
        return;
    const QString name = InputName(input);
    for (const InputError& error : file.Errors())
        TellLine(stderr,
                 name + u':' + QString::number(error.line) + u':' +
                     Visible((error.column.isEmpty() ? QString() : error.column + u':') +
                             (error.warning ? QStringLiteral(" aviso: ") : QStringLiteral(" ")) + error.message));
    if (file.MoreErrors()) {
        const auto count = [](qint64 count, const char* one, const char* many) {
            return QString::number(count) + u' ' + QLatin1StringView(count == 1 ? one : many);
        };
        // One error and 12 warnings left out give "1 erro e 12 avisos"; a kind with none is not
        // mentioned.
        QStringList more;
        if (file.ErrorsLeftOut() > 0)
            more << count(file.ErrorsLeftOut(), "erro", "erros");
        if (file.WarningsLeftOut() > 0)
            more << count(file.WarningsLeftOut(), "aviso", "avisos");
        TellLine(stderr,
                 QStringLiteral("… e mais ") + more.join(QStringLiteral(" e ")) + QStringLiteral(" não mostrados"));
    }
    // Asked before acceptWarnings, so that option cannot let a refused file through. The text is
    // empty because the faults are told above.
    if (file.Refused())
        throw BatchFailure::Told(ExitInputErrors, QString());
    if (!acceptWarnings)
        throw BatchFailure(ExitInputErrors, QStringLiteral("a planilha tem avisos; nada foi impresso nem registrado "
                                                           "(para imprimir assim mesmo, use --accept-warnings)"));
}

} // namespace Batch
