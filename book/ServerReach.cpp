// Why a server could not be reached, by codes and never by libpq's or the system's words (those are in the user's
// language, or in English).
#include "book/ServerReach.h"

#include "book/Libpq.h"
#include "book/ServerSockets.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QRegularExpression>

#include <vector>

namespace ServerReach {

// Turns a failed connection attempt or a lost connection into a kind and a short reason for the
// user. Diagnose probes the bare socket first and, only when that finds nothing wrong, connects
// again through libpq and sorts the outcome by status and SQLSTATE. Watchdog is separate: its own
// thread sleeps until an armed socket's deadline and then shuts the socket down, sharing its
// fields with the caller under mutex_. The time limits all derive from WaitSeconds().
int WaitSeconds()
{
    bool ok = false;
    const int given = qEnvironmentVariableIntValue("RECIBO_WAIT_SECONDS", &ok);
    // Only 1 to 4 shorten the wait; unset, not a number, 0, negative or 9 all give 5.
    return ok && given > 0 && given < 5 ? given : 5;
}

int ConnectSeconds()
{
    return qMax(2, WaitSeconds());
}

QString Sockets::NoAnswer()
{
    return QStringLiteral("não houve resposta em %1 segundos").arg(ConnectSeconds());
}

QString Sockets::LookupFailed(const QString& host, bool unknown)
{
    return (unknown ? QStringLiteral("o nome %1 não foi encontrado na rede")
                    : QStringLiteral("o nome %1 não pôde ser procurado na rede"))
        .arg(host);
}

bool Sockets::DemandsTls(const BookAddress& address)
{
    // The modes left out let libpq go on without TLS, so for them an 'N' is no failure.
    return address.sslMode == QStringLiteral("require") || address.sslMode == QStringLiteral("verify-ca") ||
           address.sslMode == QStringLiteral("verify-full");
}

QString Sockets::TlsAnswer(char answer)
{
    if (answer == 'S')
        return {};
    // NoTls is a marker, not text for the user: Diagnose swaps it for a full sentence.
    if (answer == 'N')
        return NoTls;
    return QStringLiteral("o programa que atende nessa porta não é um servidor PostgreSQL");
}

namespace {

// The server's code in a message libpq built with PQERRORS_SQLSTATE: each
// of the server's errors is its severity, two spaces and the five-character
// code. The last one is the attempt that counts.
QString SqlState(const char* message)
{
    // Multiline lets $ match at each line's end, as the message may hold several attempts: "FATAL:
    // 28P01" gives 28P01. Without a match the result is empty.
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
    // With 100 ms of slack, 4900 ms counts as the whole of a 5 second timeout, and the user is not
    // made to wait through a second one.
    if (elapsedMs >= qint64(ConnectSeconds()) * 1000 - 100) {
        refusal.reason = Sockets::NoAnswer();
        return refusal;
    }
    // Shared by the probe and the polling below: what the first uses up, the second no longer has.
    const QDeadlineTimer deadline(qint64(ConnectSeconds()) * 1000);
    refusal.reason = Sockets::Reason(address, deadline);
    if (refusal.reason == Sockets::NoTls) {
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
        // An empty value is left out so that libpq applies its own default. Keys and values grow
        // together, so an index pairs them.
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
    // These point into keys and values, which must stay unchanged until libpq has taken the
    // parameters; the closing nulls mark the end.
    std::vector<const char*> keyPointers, valuePointers;
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keyPointers.push_back(keys[i].constData());
        valuePointers.push_back(values[i].constData());
    }
    keyPointers.push_back(nullptr);
    valuePointers.push_back(nullptr);

    if (!Libpq::Available()) {
        refusal.kind = Refusal::Kind::Other;
        refusal.reason = QStringLiteral("a biblioteca do PostgreSQL (libpq) não foi encontrada");
        return refusal;
    }
    // The final 0 keeps libpq from unpacking a database name that looks like a connection string.
    PGconn* const connection = Libpq::ConnectStartParams(keyPointers.data(), valuePointers.data(), 0);
    // Null means only that memory ran out; other failures come back as a connection that still
    // needs Finish.
    if (!connection) {
        refusal.kind = Refusal::Kind::Other;
        refusal.reason = QStringLiteral("falta memória para a conexão");
        return refusal;
    }
    // Set before the polling, so that errors raised during it have the form SqlState looks for.
    Libpq::SetErrorVerbosity(connection, PQERRORS_SQLSTATE);
    PostgresPollingStatusType polling = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (Libpq::Status(connection) != CONNECTION_BAD && polling != PGRES_POLLING_OK &&
           polling != PGRES_POLLING_FAILED) {
        // The socket is asked for on every round, since libpq may move to another one between
        // addresses.
        if (!Sockets::WaitFor(Libpq::Socket(connection), polling != PGRES_POLLING_READING, deadline)) {
            timedOut = true;
            break;
        }
        polling = Libpq::ConnectPoll(connection);
    }
    // All three are read before Finish, which frees the connection and its message.
    const ConnStatusType status = Libpq::Status(connection);
    const QString state = SqlState(Libpq::ErrorMessage(connection));
    const bool needsPassword = Libpq::ConnectionNeedsPassword(connection);
    Libpq::Finish(connection);

    if (timedOut) {
        refusal.reason = Sockets::NoAnswer();
    } else if (status == CONNECTION_OK) {
        // Back between the two attempts.
        refusal.reason = QStringLiteral("o servidor não respondeu e voltou logo depois; tente de novo");
    } else if (state == QStringLiteral("28P01") || needsPassword) {
        // needsPassword covers a password asked for and none given, where libpq stops without a
        // server code. Here and in the next two cases the reason stays empty and the kind tells.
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
        // No server code, though the probe got through with TLS offered: under verify-ca or
        // verify-full this is put down to the certificate.
        refusal.reason = QStringLiteral("o certificado do servidor não foi aceito (sslmode=%1)").arg(address.sslMode);
    } else {
        refusal.reason = QStringLiteral("a conexão caiu");
    }
    return refusal;
}

QString LostReason(const QString& sqlState, bool timedOut)
{
    // 57014 is a cancelled statement, as statement_timeout causes.
    if (timedOut || sqlState == QStringLiteral("57014"))
        return QStringLiteral("não houve resposta em %1 segundos").arg(3 * WaitSeconds());
    if (sqlState.startsWith(QStringLiteral("57P")))
        return QStringLiteral("o servidor foi desligado");
    return QStringLiteral("a conexão caiu");
}

// thread_ is declared last, so the fields Run uses are ready before it starts.
Watchdog::Watchdog() : thread_([this] { Run(); }) {}

Watchdog::~Watchdog()
{
    {
        // Under the lock, so the change cannot slip between Run's test and its wait.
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
        // One second past the limit LostReason names: 16 against 15 by default.
        deadline_ = std::chrono::steady_clock::now() + std::chrono::seconds(3 * WaitSeconds() + 1);
        fired_ = false;
    }
    changed_.notify_all();
}

void Watchdog::Disarm()
{
    // Run shuts down while holding this lock, so once Disarm returns the old socket is no longer
    // touched. No wake-up is needed: at the old deadline Run finds -1 and waits on.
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
        // Arm or Disarm may have run before the lock was regained, so a timeout alone is not
        // enough: rearmed from 16 to 32 seconds, the clock test fails and the wait starts again.
        if (changed_.wait_until(lock, deadline_) == std::cv_status::timeout && socket_ >= 0 &&
            std::chrono::steady_clock::now() >= deadline_) {
            // The descriptor stays libpq's: shut down, not closed, so that
            // its waiting call returns and no other file takes its number.
            Sockets::ShutDown(socket_);
            fired_ = true;
            // Fires once for each Arm.
            socket_ = -1;
        }
    }
}

} // namespace ServerReach
