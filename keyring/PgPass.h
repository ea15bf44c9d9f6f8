// libpq's password file (~/.pgpass): the line it reads for a server's book, kept there for a user without a keyring.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QString>

namespace PgPass {

// The file libpq reads passwords from: PGPASSFILE when set, else ~/.pgpass
// (%APPDATA%\postgresql\pgpass.conf on Windows).
QString Path();
// The path as a message names it: "~/.pgpass" under the user's home.
QString ShownPath();

// The line libpq reads for the book, host:port:database:user:password, each
// ":" and "\" escaped with "\". An empty host is "localhost" and an empty
// user the one libpq connects as (PGUSER, else the login name), as libpq
// looks them up.
QString Line(const BookAddress& address, const QString& password);

// Keeps the password for the book in the file, readable and writable by
// its owner alone: first in the file, so that no broader line of the user's
// comes before it, and instead of any earlier line for the same server,
// port, database and user. Every other line stays as it was. Empty when
// kept, else what is wrong, in Portuguese, never naming the password; the
// file is then as it was.
QString Keep(const BookAddress& address, const QString& password);

} // namespace PgPass
