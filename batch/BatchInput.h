// The batch's input read: a file or standard input, its encoding, and the faults its rows hold told.
#pragma once

#include "batch/BatchFile.h"

#include <QByteArray>
#include <QString>

namespace Batch {

// The input's name in messages: "<stdin>" for "-".
QString InputName(const QString& input);

// The bytes of the file, or of standard input for "-". Throws BatchFailure
// (input errors) when they cannot be read.
QByteArray ReadInput(const QString& input);

// The bytes as UTF-8 text. Throws BatchFailure (input errors) when they mix
// two encodings, saying on which lines.
QByteArray DecodeInput(const QByteArray& bytes, const QString& input);

// Tells the file's errors and warnings on standard error, each at its line.
// Throws BatchFailure (input errors) when they stop the batch: an error, or
// a warning not accepted.
void TellInputErrors(const BatchFile& file, const QString& input, bool acceptWarnings);

} // namespace Batch
