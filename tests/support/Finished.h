// Waits for a process a test ran, and fails the test when it did not run to its end.
#pragma once

#include <QProcess>
#include <QString>
#include <QtTest>

#include <source_location>

// For a helper that hands back what a program it ran printed: waits up to
// `ms` for `process` to end. When it could not be started or did not end in
// time, the running test fails there with why, in Qt's words ("execvp:
// Permission denied", "Process operation timed out"), the process is
// stopped and the answer is false; the test's own comparisons of the
// nothing that came back follow.
inline bool Finished(QProcess& process, int ms, std::source_location where = std::source_location::current())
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
