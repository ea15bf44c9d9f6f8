// What ending the batch from its console removes first: partial files and
// the processes drawing slices (Ctrl+C, Ctrl+Break, the console closed).
#include "batch/SignalCleanup.h"

#include <QDir>

#include <algorithm>
#include <array>
#include <atomic>
#include <cwchar>

#include <windows.h>

namespace Batch {

namespace {

constexpr int Slots = 4096;
std::atomic<int> files{0};
std::array<std::atomic<const wchar_t*>, Slots> file{};
std::array<std::atomic<bool>, Slots> forgotten{};
std::array<std::atomic<qint64>, Slots> child{};

// Runs on a thread of its own that the system starts.
BOOL WINAPI Remove(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
        event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // A file still open in a process drawing it cannot be removed: the
    // processes go first.
    for (std::atomic<qint64>& each : child)
        if (const qint64 pid = each.load(); pid > 0)
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid))) {
                TerminateProcess(process, 1);
                WaitForSingleObject(process, 2000);
                CloseHandle(process);
            }
    const int listed = std::min(files.load(), Slots);
    for (int slot = 0; slot < listed; ++slot)
        if (const wchar_t* path = file[slot].load(); path && !forgotten[slot].load())
            DeleteFileW(path);
    ExitProcess(STATUS_CONTROL_C_EXIT);
}

} // namespace

void SignalCleanup::Install()
{
    SetConsoleCtrlHandler(&Remove, TRUE);
}

void SignalCleanup::AddFile(const QString& path)
{
    const int slot = files.fetch_add(1);
    if (slot < Slots)
        file[slot].store(_wcsdup(QDir::toNativeSeparators(path).toStdWString().c_str())); // kept until the end
}

void SignalCleanup::Forget(const QString& path)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    const int listed = std::min(files.load(), Slots);
    for (int slot = 0; slot < listed; ++slot)
        if (const wchar_t* known = file[slot].load(); known && name == known)
            forgotten[slot].store(true);
}

void SignalCleanup::AddChild(qint64 pid)
{
    for (std::atomic<qint64>& each : child) {
        qint64 none = 0;
        if (each.compare_exchange_strong(none, pid))
            return;
    }
}

void SignalCleanup::RemoveChild(qint64 pid)
{
    for (std::atomic<qint64>& each : child) {
        qint64 known = pid;
        if (each.compare_exchange_strong(known, 0))
            return;
    }
}

} // namespace Batch
