// The console and the screen on POSIX: a terminal, and X11 or Wayland.
#include "platform/Console.h"

#include <QtGlobal>

#include <unistd.h>

namespace Platform {

void PrepareConsole() {}

void LeaveOwnConsole() {}

void ReadStandardInputAsBytes() {}

const char* DrawingPlatform()
{
    return "offscreen";
}

bool IsTerminal(std::FILE* stream)
{
    return isatty(fileno(stream));
}

bool HasDisplay()
{
    // Qt aborts with a long message when it finds no display.
    return qEnvironmentVariableIsSet("QT_QPA_PLATFORM") || qEnvironmentVariableIsSet("DISPLAY") ||
           qEnvironmentVariableIsSet("WAYLAND_DISPLAY");
}

const char* NoDisplayMessage()
{
    return "recibo: nenhuma tela encontrada (DISPLAY não está definida); abra o programa numa sessão "
           "gráfica, ou sem tela com: xvfb-run -a recibo";
}

} // namespace Platform
