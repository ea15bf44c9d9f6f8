// Ctrl+C typed in the console of a running program, the console closed, or
// the session ended, as scripts/windows-test gives them to a batch:
// console-event ctrl-c|close|end-session MARKER PROGRAM ARGUMENTS... makes a
// console of its own, starts the program in it, waits for the file MARKER
// (the batch's test pause), gives the program the event and prints how it
// ended ("exit c000013a" for a console control handler's end).
#include <windows.h>

#include <cstdio>
#include <string>

namespace {

// An argument as Windows' command line carries it.
std::wstring Quoted(const wchar_t* argument)
{
    std::wstring quoted = L"\"";
    std::size_t backslashes = 0;
    for (const wchar_t* c = argument; *c; ++c) {
        if (*c == L'\\') {
            ++backslashes;
            continue;
        }
        quoted.append(*c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += *c;
    }
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

struct Ended
{
    DWORD process;
    int windows;
};

BOOL CALLBACK EndSession(HWND window, LPARAM found)
{
    auto* ended = reinterpret_cast<Ended*>(found);
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    if (process != ended->process)
        return TRUE;
    ++ended->windows;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    SendMessageTimeoutW(window, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_ABORTIFHUNG, 5000, &answer);
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const std::wstring event = argc > 1 ? argv[1] : L"";
    if (argc < 4 || (event != L"ctrl-c" && event != L"close" && event != L"end-session")) {
        std::fputs("usage: console-event ctrl-c|close|end-session MARKER PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    // A console of its own, which the program shares and Ctrl+C reaches.
    FreeConsole();
    if (!AllocConsole()) {
        std::printf("no console: error %lu\n", GetLastError());
        return 1;
    }
    std::wstring line = Quoted(argv[3]);
    for (int i = 4; i < argc; ++i)
        line += L' ' + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        std::printf("not started: error %lu\n", GetLastError());
        return 1;
    }
    // Only now: a program inherits the ignoring of Ctrl+C.
    SetConsoleCtrlHandler(nullptr, TRUE);
    for (int waited = 0; GetFileAttributesW(argv[2]) == INVALID_FILE_ATTRIBUTES; waited += 10) {
        if (waited >= 60000 || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            std::puts("the program never reached its pause");
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
        Sleep(10);
    }
    if (event == L"ctrl-c" && !GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::printf("no Ctrl+C: error %lu\n", GetLastError());
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    // The console closed, told as Windows' console tells its programs: a
    // thread of theirs started at the system's routine for console events,
    // which calls their handlers with the event. (Under Wine, closing the
    // console's window ends its programs without the event, and
    // GenerateConsoleCtrlEvent takes Ctrl+C and Ctrl+Break only.)
    if (event == L"close") {
        auto* routine = reinterpret_cast<LPTHREAD_START_ROUTINE>(
            reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernelbase.dll"), "CtrlRoutine")));
        HANDLE thread = routine ? CreateRemoteThread(started.hProcess, nullptr, 0, routine,
                                                     reinterpret_cast<void*>(CTRL_CLOSE_EVENT), 0, nullptr)
                                : nullptr;
        if (!thread) {
            std::printf("no close event: error %lu\n", GetLastError());
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
        CloseHandle(thread);
    }
    // The session ended, as Windows ends it for a program that has loaded
    // its window library: each of the program's top-level windows asked,
    // then told (Wine's own end of the session does the same).
    if (event == L"end-session") {
        Ended ended{started.dwProcessId, 0};
        EnumWindows(&EndSession, reinterpret_cast<LPARAM>(&ended));
        if (ended.windows == 0) {
            std::puts("the program has no window to be told of the end of the session");
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
    }
    if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
        std::puts("the program did not end on the event");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    std::printf("exit %lx\n", static_cast<unsigned long>(status));
    return 0;
}
