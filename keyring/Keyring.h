// The password of a server's receipt book in the desktop's keyring.
#pragma once

#include "bookaddress/BookAddress.h"

#include <QString>

#include <chrono>

// What the keyring said. Unavailable means no keyring service answered (a
// desktop without one, a headless session): libpq's own PGPASSWORD and
// ~/.pgpass then give the password, and callers pass an empty one.
struct KeyringAnswer
{
    enum class Status { Ok, NotFound, Unavailable, Failed };

    Status status = Status::Unavailable;
    QString password; // read and found only
    QString problem;  // Unavailable or Failed: in Portuguese, never the password

    bool Ok() const { return status == Status::Ok; }
};

// Synchronous for the caller: each call waits for the keyring's answer, at
// most Timeout, in an event loop of its own that takes no user input. Calls
// come from the application's main thread: the Secret Service's answers
// arrive on the main thread's GLib context, whichever thread asked.
namespace Keyring {

// A keyring that answers at all answers in well under a second; one that
// is not there must not keep the window waiting.
inline constexpr std::chrono::milliseconds Timeout{3000};

// The service the entries are kept under, beside the address's key.
inline constexpr const char* Service = "recibo";

KeyringAnswer ReadPassword(const BookAddress& address);
KeyringAnswer StorePassword(const BookAddress& address, const QString& password);
// Forgetting a password that is not there is Ok.
KeyringAnswer ForgetPassword(const BookAddress& address);

// The password to connect with: the keyring's, or empty for libpq's own
// PGPASSWORD / ~/.pgpass (no keyring, nothing kept, or a file's book).
QString PasswordFor(const BookAddress& address);

} // namespace Keyring
