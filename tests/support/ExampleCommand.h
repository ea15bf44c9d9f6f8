// A documented command line run as a user types it: by the shell, or on Windows by the program itself.
#pragma once

#include <QProcess>
#include <QString>

// Starts command, a line beginning with the program's name ("recibo
// --batch a.csv ..."), as a user runs it in process's folder: with the
// program's folder first on PATH through /bin/sh, or on Windows, which has
// no /bin/sh, the program at program started with the line's words (in
// quotes as the shell takes them).
void StartExample(QProcess& process, const QString& command, const QString& program);
