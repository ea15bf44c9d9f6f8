// The server's socket as the system reaches it: what differs between POSIX and Windows sockets.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QDeadlineTimer>
#include <QString>

namespace ServerReach::Sockets {

// What Reason says of a server that answers without TLS.
inline const QString NoTls = QStringLiteral("-");

// "não houve resposta em N segundos".
QString NoAnswer();

// Why the server's name did not give its addresses: not known to the
// network, or the lookup itself failed.
QString LookupFailed(const QString& host, bool unknown);

// Whether the address demands TLS, as libpq's modes that refuse a plain
// connection do.
bool DemandsTls(const BookAddress& address);

// What the server's one-byte answer to the request for TLS says: empty
// when it takes TLS, NoTls when it offers none.
QString TlsAnswer(char answer);

// The path to the server at the socket level: found, reached, and taking
// TLS where the address demands it. Empty when all of that holds (or
// where the system's sockets are not probed: libpq's attempt then tells).
QString Reason(const BookAddress& address, const QDeadlineTimer& deadline);

// Waits for the socket to be ready for writing (or reading) until the
// deadline; false when it passed.
bool WaitFor(int fd, bool writing, const QDeadlineTimer& deadline);

// The socket shut down, not closed: it stays libpq's, its waiting call
// returns and no other file takes its number.
void ShutDown(int fd);

} // namespace ServerReach::Sockets
