// How the modes without a window word and tell their lines.
#pragma once

#include <QString>

#include <cstdio>

namespace Batch {

// A message to go on with more words: without its full stop.
QString WithoutFullStop(QString message);

// The line on the stream, at once.
void TellLine(std::FILE* stream, const QString& line);

// Text from the file in a message line: a control character is shown by its
// picture (U+2400 on), so that the line stays one line, a NUL does not end
// it and nothing in the file drives the terminal.
QString Visible(QString text);

} // namespace Batch
