// Why a server's connection could not be made or was lost, told by codes: the socket's error, libpq's status, the
// server's SQLSTATE.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QString>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace ServerReach {

// Seconds the book waits for its engine before giving up: 5, or fewer where
// RECIBO_WAIT_SECONDS says so (only the tests set it, to be quick).
int WaitSeconds();
// A server's connect timeout: the same, but no less than libpq's least, 2.
int ConnectSeconds();

// What is known after a connection to the server failed.
struct Refusal
{
    enum class Kind {
        Unreached,       // the server did not answer: refused, silent, not found, no TLS
        PasswordRefused, // the server asked for a password and refused the one given, or none was given
        NoDatabase,      // the server has no such database
        UserRefused,     // the server does not let this user in (its rules, or no such user)
        NoTls,           // the address demands TLS and the server offers none
        Busy,            // the server answered that it cannot take a connection now
        Other,           // the server refused with another code
    };
    Kind kind = Kind::Unreached;
    // In the user's words, without the address: "a conexão foi recusada".
    QString reason;
};

// Tries the address again, this time step by step, and tells why it fails.
// elapsedMs is how long the failed attempt took: one that took the whole
// timeout is a server that did not answer.
Refusal Diagnose(const BookAddress& address, const QString& password, qint64 elapsedMs);

// Why a statement's connection is gone, from the server's SQLSTATE (empty
// when the server said nothing) and whether the statement timed out here.
QString LostReason(const QString& sqlState, bool timedOut);

// Gives up on a connection whose statement waits longer than the statement
// timeout plus a second: a path that holds the connection open and answers
// nothing (a dropped Wi-Fi, a VPN gone) is ended by shutting the socket
// down, so libpq returns instead of waiting for ever. The server's own
// statement_timeout ends statements that merely run long.
class Watchdog
{
public:
    Watchdog();
    ~Watchdog();
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // While armed, the socket is watched; armed again, the time starts again.
    void Arm(int socket);
    void Disarm();
    // Whether the socket was shut down since the last Arm().
    bool Fired() const { return fired_.load(); }

private:
    void Run();

    std::mutex mutex_;
    std::condition_variable changed_;
    int socket_ = -1;
    std::chrono::steady_clock::time_point deadline_;
    bool stopping_ = false;
    std::atomic<bool> fired_{false};
    std::thread thread_;
};

} // namespace ServerReach
