// libpq's calls, resolved once from the library loaded at run time.
#include "book/Libpq.h"

#include <QLibrary>

namespace Libpq {

namespace {

// One pointer for each call, null until resolved. decltype only reads the function types declared
// in libpq-fe.h, so nothing here makes the program link to libpq.
struct Calls
{
    decltype(&PQconnectStartParams) connectStartParams = nullptr;
    decltype(&PQconnectPoll) connectPoll = nullptr;
    decltype(&PQstatus) status = nullptr;
    decltype(&PQsocket) socket = nullptr;
    decltype(&PQerrorMessage) errorMessage = nullptr;
    decltype(&PQconnectionNeedsPassword) connectionNeedsPassword = nullptr;
    decltype(&PQsetErrorVerbosity) setErrorVerbosity = nullptr;
    decltype(&PQfinish) finish = nullptr;
    // OpenSSL's, found among libpq's own libraries; none where it has no TLS.
    void (*threadStop)() = nullptr;

    // threadStop is left out on purpose: a libpq without TLS still counts as complete, and
    // ThreadOver tests that pointer by itself.
    bool Complete() const
    {
        return connectStartParams && connectPoll && status && socket && errorMessage && connectionNeedsPassword &&
               setErrorVerbosity && finish;
    }
};

// Loaded once, from whichever thread asks first; never unloaded, since Qt's
// driver shares it.
const Calls& Loaded()
{
    // The initializer of a function's static runs once even when several threads arrive together;
    // the rest wait for it. A failed load is kept as well, so it is not tried again while the
    // process lives.
    static const Calls calls = [] {
        Calls found;
#ifdef Q_OS_WIN
        QLibrary library(QStringLiteral("libpq"));
#else
        // The 5 is the library's major version: on Linux this opens libpq.so.5, which is there
        // without the development package's unversioned link.
        QLibrary library(QStringLiteral("pq"), 5);
#endif
        if (!library.load())
            return found;
        auto get = [&library](auto& call, const char* name) {
            // A name the library lacks resolves to null, which Complete then notices. The target
            // type comes from the member passed in, so member and name must belong together.
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library.resolve(name));
        };
        get(found.connectStartParams, "PQconnectStartParams");
        get(found.connectPoll, "PQconnectPoll");
        get(found.status, "PQstatus");
        get(found.socket, "PQsocket");
        get(found.errorMessage, "PQerrorMessage");
        get(found.connectionNeedsPassword, "PQconnectionNeedsPassword");
        get(found.setErrorVerbosity, "PQsetErrorVerbosity");
        get(found.finish, "PQfinish");
        get(found.threadStop, "OPENSSL_thread_stop");
        // All or nothing: one required call missing empties the whole table, threadStop included.
        return found.Complete() ? found : Calls{};
    }();
    return calls;
}

} // namespace

bool Available()
{
    return Loaded().Complete();
}

PGconn* ConnectStartParams(const char* const* keys, const char* const* values, int expandDbname)
{
    // Null is also libpq's own answer when it cannot allocate a connection.
    return Available() ? Loaded().connectStartParams(keys, values, expandDbname) : nullptr;
}

PostgresPollingStatusType ConnectPoll(PGconn* connection)
{
    return Available() ? Loaded().connectPoll(connection) : PGRES_POLLING_FAILED;
}

ConnStatusType Status(const PGconn* connection)
{
    return Available() ? Loaded().status(connection) : CONNECTION_BAD;
}

int Socket(const PGconn* connection)
{
    return Available() ? Loaded().socket(connection) : -1;
}

char* ErrorMessage(const PGconn* connection)
{
    // The return type is a writable char*, so a literal will not do; being static, the empty text
    // outlives the call.
    static char none[] = "";
    return Available() ? Loaded().errorMessage(connection) : none;
}

int ConnectionNeedsPassword(const PGconn* connection)
{
    return Available() ? Loaded().connectionNeedsPassword(connection) : 0;
}

PGVerbosity SetErrorVerbosity(PGconn* connection, PGVerbosity verbosity)
{
    return Available() ? Loaded().setErrorVerbosity(connection, verbosity) : verbosity;
}

void Finish(PGconn* connection)
{
    if (Available())
        Loaded().finish(connection);
}

void ThreadOver()
{
    // Asking here loads the library if nothing has done so yet.
    if (Available() && Loaded().threadStop)
        Loaded().threadStop();
}

} // namespace Libpq
