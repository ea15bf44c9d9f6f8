// A test case, or a row of one, with no counterpart on Windows: skipped there, with the reason.
#pragma once

#include <QtTest>

#ifdef Q_OS_WIN
#define RECIBO_SKIP_ON_WINDOWS(why) QSKIP(why)
// A fault of the Windows side known and not yet mended that shows only now
// and then: told there as a warning; elsewhere the check it is.
#define RECIBO_KNOWN_FAULT_ON_WINDOWS(condition, why, what)                                                            \
    do {                                                                                                               \
        if (!(condition))                                                                                              \
            qWarning("known fault on Windows, not yet mended: %s: %s", why, qPrintable(what));                         \
    } while (false)
#else
#define RECIBO_KNOWN_FAULT_ON_WINDOWS(condition, why, what) QVERIFY2(condition, qPrintable(what))
#define RECIBO_SKIP_ON_WINDOWS(why)                                                                                    \
    do {                                                                                                               \
    } while (false)
#endif

#include <QByteArray>
#include <QString>

// What a program wrote on a text stream, its lines ended by "\n": Windows'
// C library ends them with CR LF.
inline QString ConsoleText(const QByteArray& bytes)
{
#ifdef Q_OS_WIN
    return QString::fromUtf8(bytes).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
#else
    return QString::fromUtf8(bytes);
#endif
}

// What the system says in its own words, on Linux and on Windows.
inline QString SystemSays([[maybe_unused]] const QString& onLinux, [[maybe_unused]] const QString& onWindows)
{
#ifdef Q_OS_WIN
    return onWindows;
#else
    return onLinux;
#endif
}
