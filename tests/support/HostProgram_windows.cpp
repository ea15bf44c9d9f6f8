// The readers on Windows: a Windows build of them on PATH, or under Wine the
// Linux machine's own, started through /bin/sh, which writes what they said
// and their exit status into files that are read here.
#include "tests/support/HostProgram.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <string>

#include <windows.h>

namespace {

using UnixFileName = char*(CDECL*)(const wchar_t*);

// Wine's kernel32 tells a Windows path's place in the machine's own files;
// Windows has no such call.
UnixFileName WineUnixFileName()
{
    static const auto call = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    return call;
}

QString UnixPath(const QString& path)
{
    const std::wstring windows = QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString();
    char* unix = WineUnixFileName()(windows.c_str());
    if (!unix)
        return path;
    const QString found = QString::fromLocal8Bit(unix);
    HeapFree(GetProcessHeap(), 0, unix);
    return found;
}

QByteArray Read(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// An argument as Windows' command line carries it, and Wine splits it again.
std::wstring Quoted(const QString& argument)
{
    std::wstring quoted = L"\"";
    int backslashes = 0;
    for (const QChar c : argument) {
        if (c == u'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(std::size_t(c == u'"' ? 2 * backslashes + 1 : backslashes), L'\\');
        backslashes = 0;
        quoted += wchar_t(c.unicode());
    }
    quoted.append(std::size_t(2 * backslashes), L'\\');
    return quoted + L'"';
}

} // namespace

HostRun RunHostProgram(const QString& program, const QStringList& arguments, int ms)
{
    HostRun run;
    if (!WineUnixFileName())
        return RunOwnProcess(program, arguments, ms);

    QTemporaryDir folder;
    const QString here = UnixPath(folder.path());
    QStringList command{QStringLiteral("-c"),
                        QStringLiteral("PATH=/usr/local/bin:/usr/bin:/bin; \"$0\" \"$@\" >'%1/out' 2>'%1/err'; "
                                       "echo $? >'%1/status.part' && mv '%1/status.part' '%1/status'")
                            .arg(here),
                        program};
    for (const QString& argument : arguments)
        command << (!argument.startsWith(u'-') && QFileInfo::exists(argument) ? UnixPath(argument) : argument);
    // Started and left: Wine runs the machine's program beside, and gives
    // nothing to wait on.
    std::wstring line = Quoted(QStringLiteral("/bin/sh"));
    for (const QString& argument : command)
        line += L' ' + Quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &startup,
                        &started)) {
        run.error = program + QStringLiteral(" could not be started: error %1").arg(GetLastError());
        return run;
    }
    CloseHandle(started.hThread);
    CloseHandle(started.hProcess);
    const QString status = folder.filePath(QStringLiteral("status"));
    QDeadlineTimer deadline(ms);
    while (!QFileInfo::exists(status)) {
        if (deadline.hasExpired()) {
            run.error = program + QStringLiteral(" did not run to its end within %1 ms").arg(ms);
            return run;
        }
        QThread::msleep(20);
    }
    run.finished = true;
    run.exitCode = Read(status).trimmed().toInt();
    run.output = Read(folder.filePath(QStringLiteral("out")));
    run.error = QString::fromLocal8Bit(Read(folder.filePath(QStringLiteral("err"))));
    return run;
}
