// libpq's few calls the book makes itself, looked up in the library when first needed.
#pragma once

#include <libpq-fe.h>

// The library is opened on the first call, not when the program starts: a
// window on a SQLite book never pays for it (nor for the TLS, Kerberos and
// LDAP libraries it brings), and by the time a server's book is opened Qt's
// PostgreSQL driver has usually loaded it already.
namespace Libpq {

// Whether libpq could be loaded and has every call below.
bool Available();

PGconn* ConnectStartParams(const char* const* keys, const char* const* values, int expandDbname);
PostgresPollingStatusType ConnectPoll(PGconn* connection);
ConnStatusType Status(const PGconn* connection);
int Socket(const PGconn* connection);
char* ErrorMessage(const PGconn* connection);
int ConnectionNeedsPassword(const PGconn* connection);
PGVerbosity SetErrorVerbosity(PGconn* connection, PGVerbosity verbosity);
void Finish(PGconn* connection);

// Lets go of what libpq's TLS library keeps for the calling thread, which
// makes no more connections. The thread's end does it too, but only after
// a waiter was told the thread is over: a process that exits right then
// would end with it still held, and a leak checker says so.
void ThreadOver();

} // namespace Libpq
