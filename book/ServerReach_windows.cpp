// The server's socket on Windows: Winsock's poll and shutdown. The socket
// itself is not probed apart (Windows has no server's local socket folder,
// and its errors are not POSIX's): libpq's own attempt tells what failed.
#include "book/ServerSockets.h"

#include <winsock2.h>

namespace ServerReach::Sockets {

QString Reason(const BookAddress&, const QDeadlineTimer&)
{
    return {};
}

bool WaitFor(int fd, bool writing, const QDeadlineTimer& deadline)
{
    WSAPOLLFD one{};
    one.fd = SOCKET(fd);
    one.events = writing ? POLLWRNORM : POLLRDNORM;
    const int ready = WSAPoll(&one, 1, int(qMax<qint64>(0, deadline.remainingTime())));
    return ready != 0; // an error: the next call on the socket tells what is wrong
}

void ShutDown(int fd)
{
    ::shutdown(SOCKET(fd), SD_BOTH);
}

} // namespace ServerReach::Sockets
