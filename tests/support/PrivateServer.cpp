/*
 * Builds a throwaway PostgreSQL cluster in a temporary folder, starts it on a free port and
 * removes it all at the end. Every step is a shell script given to Run(), which puts the same
 * helper before it and keeps the reason of a failure. The constructor picks the port, makes the
 * folder, runs initdb and starts the server, giving up at the first step that fails; folder and
 * port then stay the same, so an address handed out holds across Stop() and Start().
 */
#include "tests/support/PrivateServer.h"

#include "tests/support/HostProgram.h"

#include <QHostAddress>
#include <QTcpServer>

namespace {

// The machine's PostgreSQL 15 programs, run as the postgres user when root.
const char* const Prelude = "PATH=/usr/lib/postgresql/15/bin:/usr/sbin:/sbin:$PATH\n"
                            "as_postgres() { if [ \"$(id -u)\" = 0 ]; then runuser -u postgres -- \"$@\"; "
                            "else \"$@\"; fi; }\n";

// A port of 127.0.0.1 nothing listens on now.
int FreePort()
{
    QTcpServer probe;
    // The probe closes on return, leaving the port for the server to bind.
    return probe.listen(QHostAddress::LocalHost) ? probe.serverPort() : 0;
}

} // namespace

PrivateServer::PrivateServer() : port_(FreePort())
{
    const HostRun made = RunHostProgram(QStringLiteral("mktemp"), {QStringLiteral("-d")}, 10000);
    folder_ = QString::fromLocal8Bit(made.output).trimmed();
    if (!made.finished || made.exitCode != 0 || folder_.isEmpty() || port_ == 0) {
        problem_ = QStringLiteral("no folder or port for a private PostgreSQL cluster: ") + made.error;
        return;
    }
    // As root, the folder from mktemp belongs to root, so it is handed to postgres before initdb
    // writes there as that user.
    if (!Run(QStringLiteral("[ -x /usr/lib/postgresql/15/bin/initdb ] || "
                            "{ echo 'no PostgreSQL 15 server programs (apt-get install postgresql)' >&2; exit 1; }\n"
                            "if [ \"$(id -u)\" = 0 ]; then chown postgres: \"$1\" || "
                            "{ echo 'no postgres user to run the private server as' >&2; exit 1; }; fi\n"
                            "as_postgres initdb -D \"$1/data\" -U recibo --auth=trust -E UTF8 --no-sync >/dev/null")))
        return;
    Start();
}

PrivateServer::~PrivateServer()
{
    // Without a folder nothing was set up; an empty path must not reach the scripts or rm.
    if (folder_.isEmpty())
        return;
    Stop();
    RunHostProgram(QStringLiteral("rm"), {QStringLiteral("-rf"), QStringLiteral("--"), folder_}, 30000);
}

bool PrivateServer::Start()
{
    // -w waits until the server is ready, so a test may connect as soon as this returns.
    return Run(QStringLiteral("as_postgres pg_ctl -D \"$1/data\" -w -l \"$1/log\" -o \"-c listen_addresses=127.0.0.1 "
                              "-k $1 -p $2 -c fsync=off\" start >/dev/null"),
               {QString::number(port_)});
}

bool PrivateServer::Stop()
{
    // No postmaster.pid counts as already stopped, so the destructor may call this after a test
    // did.
    return Run(QStringLiteral("[ ! -f \"$1/data/postmaster.pid\" ] || "
                              "as_postgres pg_ctl -D \"$1/data\" -w -m fast stop >/dev/null"));
}

BookAddress PrivateServer::Address(const QString& database) const
{
    BookAddress address;
    address.kind = BookAddress::Kind::Server;
    address.host = QStringLiteral("127.0.0.1");
    address.port = port_;
    address.user = QStringLiteral("recibo");
    address.database = database;
    return address;
}

bool PrivateServer::Run(const QString& script, const QStringList& arguments)
{
    // The second "sh" fills $0, which makes the folder $1 and the first of the arguments, such as
    // Start()'s port, $2.
    const HostRun run = RunHostProgram(
        QStringLiteral("sh"),
        QStringList{QStringLiteral("-c"), QString::fromLatin1(Prelude) + script, QStringLiteral("sh"), folder_} +
            arguments,
        60000);
    if (!run.finished || run.exitCode != 0) {
        problem_ = QStringLiteral("%1: %2").arg(script.section(u'\n', -1), run.error.trimmed());
        return false;
    }
    return true;
}
