// The arguments of each run of QtTest suites in one test program.
#pragma once

#include <QCoreApplication>
#include <QStringList>

// For run (0, 1, ...) of a program that runs its suites more than once (on
// a file, then on a server): its own arguments, with a log file named by
// "-o FILE,FORMAT" kept for the first run and FILE-2, FILE-3, ... for the
// later ones, which would write over it (the Windows check reads each).
inline QStringList RunArguments(int run)
{
    QStringList arguments = QCoreApplication::arguments();
    for (qsizetype i = 1; run > 0 && i + 1 < arguments.size(); ++i) {
        if (arguments[i] != QStringLiteral("-o"))
            continue;
        QString& log = arguments[i + 1];
        const qsizetype comma = log.lastIndexOf(u',');
        if (comma > 0 && log.left(comma) != QStringLiteral("-"))
            log.insert(comma, QStringLiteral("-%1").arg(run + 1));
        ++i;
    }
    return arguments;
}
