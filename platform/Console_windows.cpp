// The console and the screen on Windows: the console's code page and its
// terminal controls; a desktop is always there.
#include "platform/Console.h"

#include <cstdio>
#include <initializer_list>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Platform {

void PrepareConsole()
{
    SetConsoleOutputCP(CP_UTF8);
    for (const DWORD which : {STD_OUTPUT_HANDLE, STD_ERROR_HANDLE}) {
        HANDLE console = GetStdHandle(which);
        DWORD mode = 0;
        if (console != INVALID_HANDLE_VALUE && GetConsoleMode(console, &mode))
            SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    }
}

void ReadStandardInputAsBytes()
{
    _setmode(_fileno(stdin), _O_BINARY);
}

void LeaveOwnConsole()
{
    DWORD processes[2];
    if (GetConsoleProcessList(processes, 2) == 1)
        FreeConsole();
}

const char* DrawingPlatform()
{
    // Qt's offscreen platform has no font of Windows' on Windows; its own
    // platform opens no window until asked to.
    return "windows";
}

bool IsTerminal(std::FILE* stream)
{
    DWORD mode = 0;
    return GetConsoleMode(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream))), &mode) != 0;
}

bool HasDisplay()
{
    return true;
}

const char* NoDisplayMessage()
{
    return "recibo: nenhuma tela encontrada";
}

} // namespace Platform
