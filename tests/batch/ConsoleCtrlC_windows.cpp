// Ctrl+C typed in the console of a running program, as scripts/windows-test
// gives it to a batch: console-ctrl-c MARKER PROGRAM ARGUMENTS... makes a
// console of its own, starts the program in it, waits for the file MARKER
// (the batch's test pause), sends Ctrl+C to the console and prints how the
// program ended ("exit c000013a" for a console control handler's end).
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

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fputs("usage: console-ctrl-c MARKER PROGRAM ARGUMENTS...\n", stderr);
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
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &started)) {
        std::printf("not started: error %lu\n", GetLastError());
        return 1;
    }
    // Only now: a program inherits the ignoring of Ctrl+C.
    SetConsoleCtrlHandler(nullptr, TRUE);
    for (int waited = 0; GetFileAttributesW(argv[1]) == INVALID_FILE_ATTRIBUTES; waited += 10) {
        if (waited >= 60000 || WaitForSingleObject(started.hProcess, 0) == WAIT_OBJECT_0) {
            std::puts("the program never reached its pause");
            TerminateProcess(started.hProcess, 1);
            return 1;
        }
        Sleep(10);
    }
    if (!GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0)) {
        std::printf("no Ctrl+C: error %lu\n", GetLastError());
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    if (WaitForSingleObject(started.hProcess, 30000) != WAIT_OBJECT_0) {
        std::puts("the program did not end on Ctrl+C");
        TerminateProcess(started.hProcess, 1);
        return 1;
    }
    DWORD status = 0;
    GetExitCodeProcess(started.hProcess, &status);
    std::printf("exit %lx\n", static_cast<unsigned long>(status));
    return 0;
}
