// How the help names the system's own things: its printers and libpq's password file.
#pragma once

#include <QString>

namespace Platform {

// What a printer's name is on this system, as the help puts it in brackets
// after "impressora".
QString PrinterQueueWords();

// libpq's password file where it looks for it without PGPASSFILE.
QString PasswordFileWords();

} // namespace Platform
