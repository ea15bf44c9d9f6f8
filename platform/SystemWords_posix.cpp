// How the help names the system's own things on POSIX: CUPS's queues and ~/.pgpass.
#include "platform/SystemWords.h"

namespace Platform {

QString PrinterQueueWords()
{
    return QStringLiteral("fila do CUPS");
}

QString PasswordFileWords()
{
    return QStringLiteral("~/.pgpass");
}

} // namespace Platform
