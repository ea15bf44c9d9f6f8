// A PostgreSQL database of its own for each test on the server scripts/test starts (private clusters a test may stop:
// PrivateServer.h).
#pragma once

#include "bookaddress/BookAddress.h"

#include <QAtomicInt>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QVariant>

// What a test without a server says when it skips.
inline const char* const NoTestServer =
    "no PostgreSQL server for the tests: run them with bash scripts/test, or under pg_virtualenv "
    "(postgresql-common), which sets PGHOST and PGPORT";

// An outside look at a server's database, as other tools and psql have: a
// connection of its own, not the store's.
class ServerLook
{
public:
    explicit ServerLook(const BookAddress& address,
                        const QString& password = QString::fromLocal8Bit(qgetenv("PGPASSWORD")))
        : name_(QStringLiteral("server-look-%1").arg(count_.fetchAndAddRelaxed(1)))
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name_);
        if (!address.host.isEmpty())
            db.setHostName(address.host);
        db.setPort(address.port);
        db.setDatabaseName(address.database);
        if (!address.user.isEmpty())
            db.setUserName(address.user);
        if (!password.isEmpty())
            db.setPassword(password);
        db.setConnectOptions(QStringLiteral("connect_timeout=5"));
        if (!db.open())
            problem_ = db.lastError().text();
    }
    ~ServerLook() { QSqlDatabase::removeDatabase(name_); }
    ServerLook(const ServerLook&) = delete;
    ServerLook& operator=(const ServerLook&) = delete;

    // Empty when the connection is up.
    QString Problem() const { return problem_; }

    QVariantList Column(const QString& sql) const
    {
        QVariantList values;
        QSqlQuery query(QSqlDatabase::database(name_, false));
        if (!query.exec(sql))
            return {QStringLiteral("<failed: %1>").arg(query.lastError().text())};
        while (query.next())
            values << query.value(0);
        return values;
    }

    bool Exec(const QString& sql) const { return QSqlQuery(QSqlDatabase::database(name_, false)).exec(sql); }

private:
    static inline QAtomicInt count_ = 0;
    QString name_;
    QString problem_;
};

// The server libpq's environment names (PGHOST, PGPORT, PGUSER, PGPASSWORD),
// as pg_virtualenv sets it for the whole run of the tests.
inline BookAddress TestServerAddress(const QString& database)
{
    BookAddress address;
    address.kind = BookAddress::Kind::Server;
    address.host = QString::fromLocal8Bit(qgetenv("PGHOST"));
    address.port = qEnvironmentVariableIntValue("PGPORT");
    address.user = QString::fromLocal8Bit(qgetenv("PGUSER"));
    address.database = database;
    return address;
}

inline bool HaveTestServer()
{
    return qEnvironmentVariableIsSet("PGPORT") && qEnvironmentVariableIsSet("PGHOST");
}

// A fresh, empty database on the test server, dropped when this goes. Tests
// run in parallel: each takes a name no other process takes.
class TestDatabase
{
public:
    TestDatabase()
    {
        if (!HaveTestServer()) {
            problem_ = QString::fromLatin1(NoTestServer);
            return;
        }
        name_ = QStringLiteral("recibo_test_%1_%2").arg(QCoreApplication::applicationPid()).arg(++count_);
        ServerLook admin(TestServerAddress(AdminDatabase()));
        if (!admin.Problem().isEmpty()) {
            problem_ = admin.Problem();
            return;
        }
        if (!admin.Exec(QStringLiteral("CREATE DATABASE ") + name_))
            problem_ = QStringLiteral("CREATE DATABASE %1 failed").arg(name_);
    }
    ~TestDatabase()
    {
        if (!problem_.isEmpty())
            return;
        ServerLook admin(TestServerAddress(AdminDatabase()));
        admin.Exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name_));
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    // Empty when the database is there.
    QString Problem() const { return problem_; }
    BookAddress Address() const { return TestServerAddress(name_); }

private:
    static QString AdminDatabase()
    {
        const QString database = QString::fromLocal8Bit(qgetenv("PGDATABASE"));
        return database.isEmpty() ? QStringLiteral("postgres") : database;
    }

    static inline int count_ = 0;
    QString name_;
    QString problem_;
};
