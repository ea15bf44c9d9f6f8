// The server's socket reached by the system's calls on POSIX: TCP or the
// local socket, and the server asked whether it takes TLS.
#include "book/ServerSockets.h"

#include <QFile>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace ServerReach::Sockets {

namespace {

// A socket closed however the function leaves.
struct Socket
{
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString SystemReason(int error)
{
    switch (error) {
    case ECONNREFUSED:
    case ENOENT: // a socket folder with no server's socket in it
        return QStringLiteral("a conexão foi recusada");
    case ETIMEDOUT: return QStringLiteral("não houve resposta");
    case EHOSTUNREACH:
    case ENETUNREACH:
    case EHOSTDOWN:
    case ENETDOWN: return QStringLiteral("não há caminho na rede até o servidor");
    case EACCES:
    case EPERM: return QStringLiteral("o sistema não permite a conexão");
    case ECONNRESET:
    case EPIPE: return QStringLiteral("a conexão caiu");
    default: return QStringLiteral("a conexão falhou (erro %1 do sistema)").arg(error);
    }
}

// A connection made to the socket of one address, or why it could not be.
QString Connect(Socket& socket, int family, const sockaddr* where, socklen_t size, const QDeadlineTimer& deadline)
{
    socket.fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket.fd < 0)
        return SystemReason(errno);
    if (::connect(socket.fd, where, size) == 0)
        return {};
    if (errno != EINPROGRESS && errno != EAGAIN)
        return SystemReason(errno);
    if (!WaitFor(socket.fd, true, deadline))
        return NoAnswer();
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        error = errno;
    return error == 0 ? QString() : SystemReason(error);
}

// A PostgreSQL server asked whether it takes TLS: its one-letter answer, 'S' or 'N'.
QString AskForTls(int fd, const QDeadlineTimer& deadline, char& answer)
{
    // The protocol's SSLRequest: the length, 8, and the code 1234 5679.
    const unsigned char request[8] = {0, 0, 0, 8, 0x04, 0xd2, 0x16, 0x2f};
    if (::send(fd, request, sizeof request, MSG_NOSIGNAL) != ssize_t(sizeof request))
        return SystemReason(errno);
    if (!WaitFor(fd, false, deadline))
        return NoAnswer();
    const ssize_t got = ::recv(fd, &answer, 1, 0);
    if (got < 0)
        return SystemReason(errno);
    if (got == 0)
        return QStringLiteral("a conexão caiu");
    return {};
}

} // namespace

QString Reason(const BookAddress& address, const QDeadlineTimer& deadline)
{
    QString host = address.host;
    if (host.isEmpty())
        host = qEnvironmentVariable("PGHOST");
    if (host.isEmpty())
        host = QStringLiteral("/var/run/postgresql"); // Debian's libpq's default
    const bool tls = DemandsTls(address);

    Socket socket;
    QString reason;
    if (host.startsWith(u'/')) {
        sockaddr_un where{};
        where.sun_family = AF_UNIX;
        const QByteArray path = QFile::encodeName(host + QStringLiteral("/.s.PGSQL.%1").arg(address.port));
        if (size_t(path.size()) >= sizeof where.sun_path)
            return QStringLiteral("a pasta do soquete do servidor tem um nome longo demais");
        memcpy(where.sun_path, path.constData(), size_t(path.size()));
        reason = Connect(socket, AF_UNIX, reinterpret_cast<const sockaddr*>(&where), sizeof where, deadline);
        // libpq never asks for TLS on a local socket.
        return reason;
    }

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int lookup =
        ::getaddrinfo(host.toUtf8().constData(), QByteArray::number(address.port).constData(), &hints, &found);
    if (lookup != 0)
        return LookupFailed(host, lookup == EAI_NONAME || lookup == EAI_NODATA || lookup == EAI_FAIL);
    // Like libpq, each of the name's addresses in turn, until one answers.
    for (const addrinfo* one = found; one; one = one->ai_next) {
        socket = Socket{};
        reason = Connect(socket, one->ai_family, one->ai_addr, one->ai_addrlen, deadline);
        if (reason.isEmpty())
            break;
        if (socket.fd >= 0)
            ::close(socket.fd);
        socket.fd = -1;
    }
    ::freeaddrinfo(found);
    if (!reason.isEmpty() || !tls)
        return reason;
    char answer = 0;
    reason = AskForTls(socket.fd, deadline, answer);
    if (!reason.isEmpty())
        return reason;
    return TlsAnswer(answer);
}

bool WaitFor(int fd, bool writing, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd one{fd, short(writing ? POLLOUT : POLLIN), 0};
        const int ready = ::poll(&one, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // the next call on the socket tells what is wrong
    }
}

void ShutDown(int fd)
{
    ::shutdown(fd, SHUT_RDWR);
}

} // namespace ServerReach::Sockets
