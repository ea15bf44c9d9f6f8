// Ctrl+C typed in the console of a running program, as scripts/windows-test
// gives it to a batch: console-ctrl-c MARKER PROGRAM ARGUMENTS... makes a
// console of its own, starts the program in it, waits for the file MARKER
// (the batch's test pause, or a test's word), sends Ctrl+C to the console
// (with --break first, Ctrl+Break to the program's process group) and
// prints how the program ended ("exit c000013a" for a console control
// handler's end).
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

// Ctrl+Break ends this program too unless it is handled.
BOOL WINAPI Ignore(DWORD)
{
    return TRUE;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    const bool ctrlBreak = argc > 1 && std::wstring(argv[1]) == L"--break";
    if (ctrlBreak) {
        --argc;
        ++argv;
    }
    if (argc < 3) {
        std::fputs("usage: console-ctrl-c [--break] MARKER PROGRAM ARGUMENTS...\n", stderr);
        return 2;
    }
    // A console of its own, which the program shares and Ctrl+C reaches.
    FreeConsole();
    if (!AllocConsole()) {
        std::printf("no console: error %lu\n", GetLastError());
        return 1;
    }
    std::wstring line = Quoted(argv[2]);
    for (int i = 3; i < argc; ++i)
        line += L' ' + Quoted(argv[i]);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // Ctrl+Break goes to a process group (Wine refuses it to the whole
    // console); a group of its own ignores Ctrl+C, so only for it.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, ctrlBreak ? CREATE_NEW_PROCESS_GROUP : 0,
                        nullptr, nullptr, &startup, &started)) {
        std::printf("not started: error %lu\n", GetLastError());
        return 1;
    }
    // Only now: a program inherits the ignoring of Ctrl+C.
    SetConsoleCtrlHandler(nullptr, TRUE);
    SetConsoleCtrlHandler(&Ignore, TRUE);
    for (int waited = 0; GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; waited += 10) {
        if (waited >= 240000 || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            std::puts("the program never reached its pause");
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
        Sleep(10);
    }
    const DWORD event = ctrlBreak ? CTRL_BREAK_EVENT : CTRL_C_EVENT;
    if (!GenerateConsoleCtrlEvent(event, ctrlBreak ? started.dwProcessId : 0)) {
        std::printf("no Ctrl+%s: error %lu\n", event == CTRL_C_EVENT ? "C" : "Break", GetLastError());
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
        std::puts("the program did not end on its console's event");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    std::printf("exit %lx\n", static_cast<unsigned long>(status));
    return 0;
}
