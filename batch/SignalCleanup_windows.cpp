// What ending the batch from its console removes first: partial files and
// the processes drawing slices (Ctrl+C, Ctrl+Break, the console closed, the
// session ended).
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

// Runs on a thread of its own that the system starts, beside the batch's
// own threads, which go on meanwhile.
BOOL WINAPI Remove(DWORD event)
{
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT && event != CTRL_LOGOFF_EVENT &&
        event != CTRL_SHUTDOWN_EVENT)
        return FALSE;
    // A file still open in a process drawing it cannot be removed: the
    // processes go first, all at once, and are waited for together (a
    // closed console gives the batch 5 seconds in all).
    HANDLE ending[MAXIMUM_WAIT_OBJECTS];
    DWORD count = 0;
    for (std::atomic<qint64>& each : child)
        if (const qint64 pid = each.load(); pid > 0)
            if (HANDLE process = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, DWORD(pid))) {
                TerminateProcess(process, 1);
                if (count < MAXIMUM_WAIT_OBJECTS)
                    ending[count++] = process;
                else
                    CloseHandle(process);
            }
    if (count > 0)
        WaitForMultipleObjects(count, ending, TRUE, 2000);
    // The files this process still has open (a new book) were opened so
    // that they may be removed: they go once the process has ended.
    const int listed = std::min(files.load(), Slots);
    for (int slot = 0; slot < listed; ++slot)
        if (const wchar_t* path = file[slot].load(); path && !forgotten[slot].load())
            DeleteFileW(path);
    // Ended here, not through ExitProcess: that runs every library's own
    // clean-up while the batch's threads were stopped wherever they were,
    // and could wait there past the console's 5 seconds.
    TerminateProcess(GetCurrentProcess(), STATUS_CONTROL_C_EXIT);
    return TRUE;
}

// A program that has loaded the system's window library (Qt's does) hears
// of the end of the session not through its console but as a window of
// its own: a hidden one, which Windows asks before the session ends and then
// tells it ends. Once told, the process has only moments left.
LRESULT CALLBACK SessionWindow(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_QUERYENDSESSION)
        return TRUE;
    if (message == WM_ENDSESSION && wParam)
        Remove(CTRL_SHUTDOWN_EVENT);
    return DefWindowProcW(window, message, wParam, lParam);
}

DWORD WINAPI HearSessionEnd(void*)
{
    WNDCLASSW kind{};
    kind.lpfnWndProc = &SessionWindow;
    kind.hInstance = GetModuleHandleW(nullptr);
    kind.lpszClassName = L"ReciboBatchSession";
    if (!RegisterClassW(&kind))
        return 1;
    // Top-level and never shown: a message-only window is not told.
    if (!CreateWindowExW(0, kind.lpszClassName, L"", WS_OVERLAPPED, 0, 0, 0, 0, nullptr, nullptr, kind.hInstance,
                         nullptr))
        return 1;
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0)
        DispatchMessageW(&message);
    return 0;
}

} // namespace

void SignalCleanup::Install()
{
    SetConsoleCtrlHandler(&Remove, TRUE);
    if (HANDLE thread = CreateThread(nullptr, 0, &HearSessionEnd, nullptr, 0, nullptr))
        CloseHandle(thread);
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
