// The server's socket reached by Winsock on Windows: TCP (Windows has no
// server's local socket folder), and the server asked whether it takes TLS.
#include "book/ServerSockets.h"

#include <winsock2.h>
#include <ws2tcpip.h>

#include <string>

namespace ServerReach::Sockets {

namespace {

// Winsock up for the probe's own calls, whoever else started it.
struct Winsock
{
    bool up = false;
    Winsock()
    {
        WSADATA data;
        up = WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }
    ~Winsock()
    {
        if (up)
            WSACleanup();
    }
};

// A socket closed however the function leaves.
struct Socket
{
    SOCKET fd = INVALID_SOCKET;
    ~Socket()
    {
        if (fd != INVALID_SOCKET)
            ::closesocket(fd);
    }
};

QString SystemReason(int error)
{
    switch (error) {
    case WSAECONNREFUSED: return QStringLiteral("a conexão foi recusada");
    case WSAETIMEDOUT: return QStringLiteral("não houve resposta");
    case WSAEHOSTUNREACH:
    case WSAENETUNREACH:
    case WSAEHOSTDOWN:
    case WSAENETDOWN: return QStringLiteral("não há caminho na rede até o servidor");
    case WSAEACCES: return QStringLiteral("o sistema não permite a conexão");
    case WSAECONNRESET:
    case WSAECONNABORTED: return QStringLiteral("a conexão caiu");
    default: return QStringLiteral("a conexão falhou (erro %1 do sistema)").arg(error);
    }
}

// Until the socket is ready to write (a connection made, or failed: Windows
// tells a failed one among the exceptions) or to read; false when the
// deadline passed first.
bool Ready(SOCKET fd, bool writing, const QDeadlineTimer& deadline)
{
    fd_set ready, failed;
    FD_ZERO(&ready);
    FD_ZERO(&failed);
    FD_SET(fd, &ready);
    FD_SET(fd, &failed);
    const qint64 ms = qMax<qint64>(0, deadline.remainingTime());
    timeval wait{long(ms / 1000), long(ms % 1000 * 1000)};
    return ::select(0, writing ? nullptr : &ready, writing ? &ready : nullptr, &failed, &wait) != 0;
}

// A connection made to one of the name's addresses, or why it could not be.
QString Connect(Socket& socket, const ADDRINFOW& where, const QDeadlineTimer& deadline)
{
    socket.fd = ::socket(where.ai_family, SOCK_STREAM, IPPROTO_TCP);
    if (socket.fd == INVALID_SOCKET)
        return SystemReason(WSAGetLastError());
    u_long nonBlocking = 1;
    ::ioctlsocket(socket.fd, FIONBIO, &nonBlocking);
    if (::connect(socket.fd, where.ai_addr, int(where.ai_addrlen)) == 0)
        return {};
    if (WSAGetLastError() != WSAEWOULDBLOCK)
        return SystemReason(WSAGetLastError());
    if (!Ready(socket.fd, true, deadline))
        return NoAnswer();
    int error = 0;
    int length = sizeof error;
    if (::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&error), &length) != 0)
        error = WSAGetLastError();
    return error == 0 ? QString() : SystemReason(error);
}

// A PostgreSQL server asked whether it takes TLS: its one-letter answer, 'S' or 'N'.
QString AskForTls(SOCKET fd, const QDeadlineTimer& deadline, char& answer)
{
    // The protocol's SSLRequest: the length, 8, and the code 1234 5679.
    const char request[8] = {0, 0, 0, 8, 0x04, char(0xd2), 0x16, 0x2f};
    if (::send(fd, request, sizeof request, 0) != int(sizeof request))
        return SystemReason(WSAGetLastError());
    if (!Ready(fd, false, deadline))
        return NoAnswer();
    const int got = ::recv(fd, &answer, 1, 0);
    if (got < 0)
        return SystemReason(WSAGetLastError());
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
    if (host.isEmpty() || host.startsWith(u'/'))
        host = QStringLiteral("localhost"); // Windows' libpq's default; it has no socket folder
    const bool tls = DemandsTls(address);

    const Winsock winsock;
    if (!winsock.up)
        return {}; // libpq's own attempt tells
    ADDRINFOW hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    ADDRINFOW* found = nullptr;
    const std::wstring name = host.toStdWString();
    const std::wstring port = QString::number(address.port).toStdWString();
    const int lookup = ::GetAddrInfoW(name.c_str(), port.c_str(), &hints, &found);
    if (lookup != 0)
        return LookupFailed(host, lookup == WSAHOST_NOT_FOUND || lookup == WSANO_DATA || lookup == WSANO_RECOVERY);
    // Like libpq, each of the name's addresses in turn, until one answers.
    Socket socket;
    QString reason;
    for (const ADDRINFOW* one = found; one; one = one->ai_next) {
        if (socket.fd != INVALID_SOCKET)
            ::closesocket(socket.fd);
        socket.fd = INVALID_SOCKET;
        reason = Connect(socket, *one, deadline);
        if (reason.isEmpty())
            break;
    }
    ::FreeAddrInfoW(found);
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
