// Why a server could not be reached, by codes and never by libpq's or the system's words (those are in the user's
// language, or in English).
#include "book/ServerReach.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <libpq-fe.h>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <vector>

namespace ServerReach {

int WaitSeconds()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("RECIBO_WAIT_SECONDS", &ok);
    return ok && given > 0 && given < 5 ? given : 5;
}

int ConnectSeconds()
{
    return qMax(2, WaitSeconds());
}

namespace {

// What SocketReason says of a server that answers without TLS.
const QString NoTls = QStringLiteral("-");

QString NoAnswer()
{
    return QStringLiteral("não houve resposta em %1 segundos").arg(ConnectSeconds());
}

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

// Waits for the socket to be ready for events until the deadline; false when it passed.
bool WaitFor(int fd, short events, const QDeadlineTimer& deadline)
{
    for (;;) {
        pollfd one{fd, events, 0};
        const int ready = ::poll(&one, 1, int(qMax<qint64>(0, deadline.remainingTime())));
        if (ready > 0)
            return true;
        if (ready == 0)
            return false;
        if (errno != EINTR)
            return true; // the next call on the socket tells what is wrong
    }
}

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
    if (!WaitFor(socket.fd, POLLOUT, deadline))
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
    if (!WaitFor(fd, POLLIN, deadline))
        return NoAnswer();
    const ssize_t got = ::recv(fd, &answer, 1, 0);
    if (got < 0)
        return SystemReason(errno);
    if (got == 0)
        return QStringLiteral("a conexão caiu");
    return {};
}

// The path to the server at the socket level: found, reached, and taking
// TLS where the address demands it. Empty when all of that holds.
QString SocketReason(const BookAddress& address, const QDeadlineTimer& deadline)
{
    QString host = address.host;
    if (host.isEmpty())
        host = qEnvironmentVariable("PGHOST");
    if (host.isEmpty())
        host = QStringLiteral("/var/run/postgresql"); // Debian's libpq's default
    const bool tls = address.sslMode == QStringLiteral("require") || address.sslMode == QStringLiteral("verify-ca") ||
                     address.sslMode == QStringLiteral("verify-full");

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
    if (lookup != 0) {
        if (lookup == EAI_NONAME || lookup == EAI_NODATA || lookup == EAI_FAIL)
            return QStringLiteral("o nome %1 não foi encontrado na rede").arg(host);
        return QStringLiteral("o nome %1 não pôde ser procurado na rede").arg(host);
    }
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
    if (answer == 'N')
        return NoTls;
    if (answer != 'S')
        return QStringLiteral("o programa que atende nessa porta não é um servidor PostgreSQL");
    return {};
}

// The server's code in a message libpq built with PQERRORS_SQLSTATE: each
// of the server's errors is its severity, two spaces and the five-character
// code. The last one is the attempt that counts.
QString SqlState(const char* message)
{
    static const QRegularExpression code(QStringLiteral(":  ([0-9A-Z]{5})$"), QRegularExpression::MultilineOption);
    QString state;
    for (auto match = code.globalMatch(QString::fromLocal8Bit(message)); match.hasNext();)
        state = match.next().captured(1);
    return state;
}

} // namespace

Refusal Diagnose(const BookAddress& address, const QString& password, qint64 elapsedMs)
{
    Refusal refusal;
    if (elapsedMs >= qint64(ConnectSeconds()) * 1000 - 100) {
        refusal.reason = NoAnswer();
        return refusal;
    }
    const QDeadlineTimer deadline(qint64(ConnectSeconds()) * 1000);
    refusal.reason = SocketReason(address, deadline);
    if (refusal.reason == NoTls) {
        refusal.kind = Refusal::Kind::NoTls;
        refusal.reason = QStringLiteral("o servidor não aceita conexões cifradas (TLS), e o endereço do livro as "
                                        "exige (sslmode=%1)")
                             .arg(address.sslMode);
    }
    if (!refusal.reason.isEmpty())
        return refusal;

    // The socket answers: the server refused at its own level. Asked again,
    // with its errors given by their codes alone.
    std::vector<QByteArray> keys, values;
    auto add = [&](const char* key, const QString& value) {
        if (!value.isEmpty()) {
            keys.emplace_back(key);
            values.push_back(value.toUtf8());
        }
    };
    add("host", address.host);
    add("port", QString::number(address.port));
    add("dbname", address.database);
    add("user", address.user);
    add("password", password);
    if (BookAddress::SslModes().contains(address.sslMode))
        add("sslmode", address.sslMode);
    add("application_name", QStringLiteral("recibo"));
    std::vector<const char*> keyPointers, valuePointers;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].constData());
        valuePointers.push_back(values[i].constData());
    }
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);

    PGconn* const connection = PQconnectStartParams(keyPointers.data(), valuePointers.data(), 0);
    if (!connection) {
        refusal.kind = Refusal::Kind::Other;
        refusal.reason = QStringLiteral("falta memória para a conexão");
        return refusal;
    }
    PQsetErrorVerbosity(connection, PQERRORS_SQLSTATE);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (PQstatus(connection) != CONNECTION_BAD && polling != PGRES_POLLING_OK && polling != PGRES_POLLING_FAILED) {
        if (!WaitFor(PQsocket(connection), polling == PGRES_POLLING_READING ? POLLIN : POLLOUT, deadline)) {
            timedOut = true;
            break;
        }
        polling = PQconnectPoll(connection);
    }
    const ConnStatusType status = PQstatus(connection);
    const QString state = SqlState(PQerrorMessage(connection));
    const bool needsPassword = PQconnectionNeedsPassword(connection);
    PQfinish(connection);

    if (timedOut) {
        refusal.reason = NoAnswer();
    } else if (status == CONNECTION_OK) {
        // Back between the two attempts.
        refusal.reason = QStringLiteral("a conexão caiu");
    } else if (state == QStringLiteral("28P01") || needsPassword) {
        refusal.kind = Refusal::Kind::PasswordRefused;
    } else if (state == QStringLiteral("3D000")) {
        refusal.kind = Refusal::Kind::NoDatabase;
    } else if (state == QStringLiteral("28000")) {
        refusal.kind = Refusal::Kind::UserRefused;
    } else if (state == QStringLiteral("53300") || state == QStringLiteral("57P03")) {
        refusal.kind = Refusal::Kind::Busy;
        refusal.reason = state == QStringLiteral("53300")
                             ? QStringLiteral("o servidor já tem conexões demais")
                             : QStringLiteral("o servidor está sendo iniciado ou desligado");
    } else if (!state.isEmpty()) {
        refusal.kind = Refusal::Kind::Other;
        refusal.reason = QStringLiteral("o servidor recusou a conexão (código %1)").arg(state);
    } else if (address.sslMode.startsWith(u'v')) {
        refusal.reason = QStringLiteral("o certificado do servidor não foi aceito (sslmode=%1)").arg(address.sslMode);
    } else {
        refusal.reason = QStringLiteral("a conexão caiu");
    }
    return refusal;
}

QString LostReason(const QString& sqlState, bool timedOut)
{
    if (timedOut || sqlState == QStringLiteral("57014"))
        return QStringLiteral("não houve resposta em %1 segundos").arg(3 * WaitSeconds());
    if (sqlState.startsWith(QStringLiteral("57P")))
        return QStringLiteral("o servidor foi desligado");
    return QStringLiteral("a conexão caiu");
}

Watchdog::Watchdog() : thread_([this] { Run(); }) {}

Watchdog::~Watchdog()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
}

void Watchdog::Arm(int socket)
{
    {
        const std::lock_guard lock(mutex_);
        socket_ = socket;
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(3 * WaitSeconds() + 1);
        fired_ = false;
    }
    changed_.notify_all();
}

void Watchdog::Disarm()
{
    const std::lock_guard lock(mutex_);
    socket_ = -1;
}

void Watchdog::Run()
{
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        if (socket_ < 0) {
            changed_.wait(lock);
            continue;
        }
        if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && socket_ >= 0 &&
            std::chrono::steady_clock::now() >= deadline_) {
            // The descriptor stays libpq's: shut down, not closed, so that
            // its waiting call returns and no other file takes its number.
            ::shutdown(socket_, SHUT_RDWR);
            fired_ = true;
            socket_ = -1;
        }
    }
}

} // namespace ServerReach
