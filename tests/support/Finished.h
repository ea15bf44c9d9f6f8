// Waits for a process a test ran, and fails the test when it did not run to its end.
#pragma once

#include <QProcess>
#include <QString>
#include <QtTest>

#include <version>
// Clang 14 with GCC 12's library has the header but not the class: the
// library's older one then, which Clang has the built-ins for.
#if defined(__cpp_lib_source_location)
#include <source_location>
using SourceLocation = std::source_location;
#else
#include <experimental/source_location>
using SourceLocation = std::experimental::source_location;
#endif

// For a helper that hands back what a program it ran printed: waits up to
// `ms` for `process` to end. When it could not be started or did not end in
// time, the running test fails there with why, in Qt's words ("execvp:
// Permission denied", "Process operation timed out"), the process is
// stopped and the answer is false; the test's own comparisons of the
// nothing that came back follow.
inline bool Finished(QProcess& process, int ms, SourceLocation where = SourceLocation::current())
{
    if (process.waitForFinished(ms))
        return true;
    const QString why = process.program() + QStringLiteral(" did not run to its end: ") + process.errorString();
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
    }
    QTest::qFail(qPrintable(why), where.file_name(), int(where.line()));
    return false;
}
