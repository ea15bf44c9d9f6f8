// Where the receipt book is: a SQLite file, or a database on a PostgreSQL server; read, shown and remembered.
#pragma once

#include "record/Exception.h"

#include <QString>

#include <optional>

// An address that cannot name a book: the message says what is wrong with
// it, in Portuguese, without the address's text (it may hold a password).
class EAddressError : public Exception
{
public:
    using Exception::Exception;
};

// Where the receipt book is. It never holds a password: that comes from the
// desktop's keyring, or libpq finds it itself (PGPASSWORD, ~/.pgpass).
struct BookAddress
{
    enum class Kind { File, Server };

    Kind kind = Kind::File;
    QString path;     // File: absolute
    QString host;     // Server: a name, an address or a socket folder; empty for libpq's default
    int port = 5432;  // Server
    QString database; // Server
    QString user;     // Server: empty for libpq's default (the login's name)
    QString sslMode;  // Server: one of libpq's sslmode values; empty for libpq's default

    static BookAddress File(const QString& path);

    // A path, or postgresql://[user@]host[:port]/database[?sslmode=...]
    // (also postgres://), the form libpq reads. Throws EAddressError for a
    // malformed server address, one that holds a password, or a parameter
    // other than sslmode; a path is never refused here.
    static BookAddress Parse(const QString& text);

    bool IsServer() const { return kind == Kind::Server; }

    // The text Parse reads back: the path, or the server's URI.
    QString ToText() const;

    // For a title, a message or the About box: the path, or "database em
    // host:port (usuário user)". Never a password.
    QString Display() const;

    // What the keyring keeps a password under: one entry per server, user
    // and database.
    QString KeyringKey() const;

    friend bool operator==(const BookAddress&, const BookAddress&) = default;

    // The libpq sslmode values, in order of strength.
    static const QStringList& SslModes();
};

// The book a desk uses unless told otherwise: the one chosen last in the
// window (kept in the settings, without a password), else defaultFile.
BookAddress RememberedBook(const QString& defaultFile);

// Keeps the choice for the window and the batch to come.
void RememberBook(const BookAddress& address);
