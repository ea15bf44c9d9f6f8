// Stopping a program from its console on Windows, and the processes left
// seen by their parents: console-event starts the program in a console of
// its own and, once told, gives it Ctrl+C, the console closed or the
// session's end.
#include "tests/support/Stopping.h"

#include <QDir>
#include <QFile>

#include <cwchar>
#include <vector>

#include <windows.h>
// After windows.h, whose types it uses.
#include <tlhelp32.h>

namespace {

// What a console control handler's end of a process leaves as its status.
constexpr const char* ControlCExit = "exit c000013a";

} // namespace

QString StoppableProgram::CannotStop(StopBy)
{
    return {};
}

void StoppableProgram::Start(const QString& program, const QStringList& arguments)
{
    // SIGINT's counterpart is Ctrl+C, SIGHUP's the console closed, SIGTERM's
    // the session ended.
    const QString event = how_ == StopBy::Interrupt ? QStringLiteral("ctrl-c")
                          : how_ == StopBy::HangUp  ? QStringLiteral("close")
                                                    : QStringLiteral("end-session");
    process_.start(QStringLiteral(RECIBO_CONSOLE_EVENT),
                   QStringList{event, QDir::toNativeSeparators(folder_.filePath(QStringLiteral("stop"))), program} +
                       arguments);
}

bool StoppableProgram::Stop()
{
    // console-event gives the event once the file is there.
    return QFile(folder_.filePath(QStringLiteral("stop"))).open(QIODevice::WriteOnly);
}

bool StoppableProgram::EndedByStop() const
{
    return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0 &&
           process_.readAllStandardOutput().contains(ControlCExit);
}

struct ProcessesLeft::Private
{
    std::vector<HANDLE> processes;
};

ProcessesLeft::ProcessesLeft(const QString&, qint64 root) : d(std::make_unique<Private>())
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    std::vector<PROCESSENTRY32W> all;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        all.push_back(entry);
    CloseHandle(snapshot);
    // Held open, so that a number taken again by another process later is not taken for one of these.
    std::vector<DWORD> tree{DWORD(root)};
    for (std::size_t at = 0; at < tree.size(); ++at)
        for (const PROCESSENTRY32W& each : all)
            // The console's own host is Windows', not the batch's.
            if (each.th32ParentProcessID == tree[at] && each.th32ProcessID != tree[at] &&
                _wcsicmp(each.szExeFile, L"conhost.exe") != 0) {
                tree.push_back(each.th32ProcessID);
                if (HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, each.th32ProcessID))
                    d->processes.push_back(process);
            }
}

ProcessesLeft::~ProcessesLeft()
{
    for (HANDLE process : d->processes)
        CloseHandle(process);
}

bool ProcessesLeft::Any() const
{
    for (HANDLE process : d->processes)
        if (WaitForSingleObject(process, 0) == WAIT_TIMEOUT)
            return true;
    return false;
}

std::optional<QMap<QString, QStringList>> OpenFilesOfProcessesNaming(const QString&, const QByteArray&)
{
    return std::nullopt;
}
