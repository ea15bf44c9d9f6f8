// How the program names the system's own things on Windows: the printers listed
// in its settings, its print spooler, and the pgpass.conf libpq reads there.
#include "platform/SystemWords.h"

namespace Platform {

QString PrinterQueueWords()
{
    return QStringLiteral("uma das Impressoras e scanners do Windows");
}

QString NoPrinterWords()
{
    // The service's name as Windows in Portuguese lists it.
    return QStringLiteral(
        "o serviço Spooler de Impressão do Windows está parado ou não há impressoras em Impressoras e "
        "scanners");
}

QString PasswordFileWords()
{
    return QStringLiteral("%APPDATA%\\postgresql\\pgpass.conf");
}

} // namespace Platform
