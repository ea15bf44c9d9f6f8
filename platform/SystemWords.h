// How the program names the system's own things: its printers, its print service and libpq's password file.
#pragma once

#include <QString>

namespace Platform {

// What a printer's name is on this system, as the help puts it in brackets
// after "impressora".
QString PrinterQueueWords();

// Why there is no printer at all, most often, as the batch tells it.
QString NoPrinterWords();

// libpq's password file where it looks for it without PGPASSFILE.
QString PasswordFileWords();

} // namespace Platform
