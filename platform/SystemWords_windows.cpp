// How the help names the system's own things on Windows: the printers listed
// in its settings, and the pgpass.conf that libpq reads there.
#include "platform/SystemWords.h"

namespace Platform {

QString PrinterQueueWords()
{
    return QStringLiteral("uma das Impressoras e scanners do Windows");
}

QString PasswordFileWords()
{
    return QStringLiteral("%APPDATA%\\postgresql\\pgpass.conf");
}

} // namespace Platform
