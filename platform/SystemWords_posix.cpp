// How the program names the system's own things on POSIX: CUPS, its queues and ~/.pgpass.
#include "platform/SystemWords.h"

namespace Platform {

QString PrinterQueueWords()
{
    return QStringLiteral("fila do CUPS");
}

QString NoPrinterWords()
{
    return QStringLiteral("o serviço de impressão, o CUPS, está parado ou não tem impressoras");
}

QString PasswordFileWords()
{
    return QStringLiteral("~/.pgpass");
}

} // namespace Platform
