// The receipt book's connection: opening a file or a server's database, telling failures, reconnecting.
#include "book/StorePrivate.h"

#include "platform/DataFolder.h"
#include "platform/UserName.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QStorageInfo>

#include <libpq-fe.h>
#include <sqlite3.h>

namespace {

QAtomicInt connections;

// The books this process has open, by file: a file that one of them holds
// is never opened outside SQLite, since closing any descriptor of it drops
// every lock the process holds on it, and SQLite's with them.
QMutex openBooksMutex;
QHash<QString, int> openBooks;
// The books open here that were found whole, or that were made here: what
// this process writes to them afterwards SQLite keeps whole, so they are not
// read through again while they stay open.
QSet<QString> intactBooks;

QString BookKey(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

// Seconds a desk waits for the server before saying it does not answer.
constexpr int ConnectTimeout = 5;

// The user the server is asked for: the address's, else libpq's own default.
QString UserOf(const BookAddress& address)
{
    if (!address.user.isEmpty())
        return address.user;
    if (const QByteArray user = qgetenv("PGUSER"); !user.isEmpty())
        return QString::fromLocal8Bit(user);
    return Platform::LoginName();
}

QString ServerOf(const BookAddress& address)
{
    QString host = address.host;
    if (host.isEmpty())
        host = QString::fromLocal8Bit(qgetenv("PGHOST"));
    if (host.isEmpty() || host.startsWith(u'/'))
        return address.port == 5432 ? QStringLiteral("deste computador")
                                    : QStringLiteral("deste computador (porta %1)").arg(address.port);
    return QStringLiteral("%1:%2").arg(host).arg(address.port);
}

// libpq's and the server's words for a password refused or missing, in
// English and in Portuguese (the server speaks its own language).
bool PasswordRefused(const QString& text)
{
    static const QStringList signs = {
        QStringLiteral("password authentication failed"), QStringLiteral("no password supplied"),
        QStringLiteral("autenticação do tipo senha falhou"), QStringLiteral("nenhuma senha"), QStringLiteral("28P01")};
    for (const QString& sign : signs)
        if (text.contains(sign, Qt::CaseInsensitive))
            return true;
    return false;
}

// Why the server is out of reach, in the user's words when known.
QString LostReason(const QSqlError& error)
{
    const QString text = error.databaseText() + u' ' + error.driverText();
    const QString state = error.nativeErrorCode();
    if (state.startsWith(QStringLiteral("57P")) || text.contains(QStringLiteral("terminating connection")))
        return QStringLiteral("o servidor foi desligado");
    if (text.contains(QStringLiteral("Connection refused")) || text.contains(QStringLiteral("No such file")))
        return QStringLiteral("a conexão foi recusada");
    if (text.contains(QStringLiteral("timeout expired")))
        return QStringLiteral("não houve resposta em %1 segundos").arg(ConnectTimeout);
    if (text.contains(QStringLiteral("server closed the connection")) ||
        text.contains(QStringLiteral("no connection to the server")) || text.contains(QStringLiteral("connection")))
        return QStringLiteral("a conexão caiu");
    return text.simplified();
}

} // namespace

QString ReceiptStore::Private::Where() const
{
    return address.Display();
}

QString ReceiptStore::Private::Reason(const QSqlError& error) const
{
    QString reason = engine->reason(error);
    // On a full disk SQLite cannot even open the book: it finds no room for
    // the memory it shares beside it.
    if (!engine->server && !error.nativeErrorCode().isEmpty() &&
        (error.nativeErrorCode().toInt() & 0xff) == SQLITE_IOERR) {
        if (const QStorageInfo disk(QFileInfo(path).absolutePath());
            disk.isValid() && disk.bytesAvailable() < qint64(64) * 1024)
            reason = QStringLiteral("o disco está cheio");
    }
    return reason;
}

bool ReceiptStore::Private::Lost(const QSqlError& error) const
{
    if (!engine->server)
        return false;
    const QString state = error.nativeErrorCode();
    if (state.startsWith(QStringLiteral("08")) || state.startsWith(QStringLiteral("57P")))
        return true;
    if (!db.isOpen())
        return true;
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "PGconn*") != 0)
        return true;
    PGconn* const connection = *static_cast<PGconn* const*>(handle.constData());
    return !connection || PQstatus(connection) != CONNECTION_OK;
}

EBookError ReceiptStore::Private::Error(const QString& what, const QSqlError& error) const
{
    if (error.isValid() && Lost(error)) {
        lost = true;
        return EBookError(QStringLiteral("O servidor do livro de recibos não responde (%1: %2): %3")
                              .arg(Where(), LostReason(error), what),
                          EBookError::Cause::ServerGone);
    }
    QString message = QStringLiteral("Livro de recibos %1: %2").arg(Where(), what);
    const QString reason = Reason(error);
    const QString detail = !reason.isEmpty()                ? reason
                           : error.databaseText().isEmpty() ? error.driverText()
                                                            : error.databaseText();
    if (!detail.isEmpty())
        message += QStringLiteral(" (") + detail.simplified() + u')';
    return EBookError(message);
}

void ReceiptStore::Private::OpenFile(const QString& options)
{
    db = QSqlDatabase::addDatabase(engine->driver, connection);
    if (!db.isValid())
        throw Error(engine->driverHelp);
    db.setDatabaseName(path);
    db.setConnectOptions(options);
    if (!db.open())
        throw Error(QStringLiteral("o arquivo não pôde ser aberto"), db.lastError());
}

void ReceiptStore::Private::OpenServer()
{
    db = QSqlDatabase::addDatabase(engine->driver, connection);
    if (!db.isValid())
        throw Error(engine->driverHelp);
    // Each part is handed to the driver on its own, which quotes it; the
    // options are this program's own words and the address's sslmode, one
    // of libpq's names.
    if (!address.host.isEmpty())
        db.setHostName(address.host);
    db.setPort(address.port);
    db.setDatabaseName(address.database);
    if (!address.user.isEmpty())
        db.setUserName(address.user);
    if (!password.isEmpty())
        db.setPassword(password);
    QStringList options{QStringLiteral("connect_timeout=%1").arg(ConnectTimeout),
                        QStringLiteral("application_name=recibo"),
                        // The server's notices ("does not exist, skipping") are no news for the user.
                        QStringLiteral("options=-cclient_min_messages=warning")};
    if (BookAddress::SslModes().contains(address.sslMode))
        options << QStringLiteral("sslmode=") + address.sslMode;
    db.setConnectOptions(options.join(u';'));
    if (db.open()) {
        lost = false;
        activeByKey.reset();
        if (readOnly)
            for (const QString& statement : engine->readOnlySession)
                Exec(statement, QStringLiteral("o livro não pôde ser aberto"));
        return;
    }
    const QSqlError error = db.lastError();
    const QString text = error.databaseText() + u' ' + error.driverText();
    CloseConnection();
    lost = true;
    if (PasswordRefused(text))
        throw EBookError(QStringLiteral("Livro de recibos %1: o servidor %2 recusou a senha do usuário %3 (ou ela "
                                        "não foi dada)")
                             .arg(Where(), ServerOf(address), UserOf(address)),
                         EBookError::Cause::PasswordRefused);
    if (text.contains(QStringLiteral("does not exist")) || text.contains(QStringLiteral("não existe")))
        throw EBookError(QStringLiteral("Livro de recibos %1: o servidor %2 não tem esse banco ou esse usuário (%3)")
                             .arg(Where(), ServerOf(address), error.databaseText().simplified()));
    throw EBookError(
        QStringLiteral("O servidor do livro de recibos não responde (%1: %2)").arg(Where(), LostReason(error)),
        EBookError::Cause::ServerGone);
}

void ReceiptStore::Private::CloseConnection()
{
    stager.reset();
    activeByKey.reset();
    stageInsert.reset();
    stageOpen = false;
    if (db.isValid())
        db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
}

void ReceiptStore::Private::Close()
{
    // SQLite's files first: then the file may be looked at again.
    CloseConnection();
    if (!bookKey.isEmpty()) {
        const QMutexLocker lock(&openBooksMutex);
        if (--openBooks[bookKey] <= 0) {
            openBooks.remove(bookKey);
            intactBooks.remove(bookKey);
        }
        bookKey.clear();
    }
}

void ReceiptStore::Private::Ready()
{
    Quiet();
    if (!lost || inTransaction)
        return;
    // What the connection held of its own went with it.
    staged.reset();
    CloseConnection();
    OpenServer();
}

QSqlQuery ReceiptStore::Private::Prepare(const QString& sql)
{
    Ready();
    for (int attempt = 0;; ++attempt) {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (query.prepare(sql))
            return query;
        const QSqlError error = query.lastError();
        // A server's statement is prepared on the server: the first one
        // after an outage finds the old connection gone, and outside a
        // transaction it is made again once, as a write's beginning is.
        if (attempt == 0 && !inTransaction && Lost(error)) {
            lost = true;
            Ready();
            continue;
        }
        throw Error(QStringLiteral("a consulta não pôde ser preparada"), error);
    }
}

void ReceiptStore::Private::Exec(QSqlQuery& query, const QString& what) const
{
    // A query prepared earlier runs on the connection too.
    const_cast<Private*>(this)->Quiet();
    if (!query.exec())
        throw Error(what, query.lastError());
}

void ReceiptStore::Private::Exec(const QString& sql, const QString& what)
{
    Ready();
    QSqlQuery query(db);
    if (!query.exec(sql))
        throw Error(what, query.lastError());
}

void ReceiptStore::Private::RequireWritable() const
{
    if (readOnly)
        throw EBookError(readOnlyReason);
}

void ReceiptStore::Private::Begin(const QStringList& statements, const QString& what)
{
    Ready();
    for (int attempt = 0;; ++attempt) {
        QSqlQuery begin(db);
        bool ok = true;
        for (const QString& statement : statements)
            if (!(ok = begin.exec(statement)))
                break;
        if (ok) {
            inTransaction = true;
            return;
        }
        const QSqlError error = begin.lastError();
        begin.finish();
        // A server back after an outage: the connection it dropped is made
        // again once, since nothing was done in it yet.
        if (attempt == 0 && Lost(error)) {
            lost = true;
            Ready();
            continue;
        }
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw Error(what, error);
    }
}

void ReceiptStore::Private::Rollback()
{
    inTransaction = false;
    if (db.isOpen())
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
}

void ReceiptStore::Private::Commit(const QString& what)
{
    // A query of its own, not db.commit(): its error keeps the engine's code
    // (a full disk shows only here).
    QSqlQuery commit(db);
    const bool ok = commit.exec(QStringLiteral("COMMIT"));
    inTransaction = false;
    if (!ok) {
        const QSqlError error = commit.lastError();
        commit.finish();
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        throw Error(what, error);
    }
}

QString ReceiptStore::DefaultPath()
{
    // Named here rather than by the application's names, which the window
    // sets for its settings and a batch does not.
    return Platform::UserDataFolder() + QStringLiteral("/recibo/recibos.sqlite");
}

ReceiptStore::ReceiptStore(const QString& path) : ReceiptStore(BookAddress::File(path)) {}

ReceiptStore::ReceiptStore(const BookAddress& address, const QString& password) : d(new Private)
{
    d->address = address;
    d->connection = QStringLiteral("recibo-book-%1").arg(connections.fetchAndAddRelaxed(1));
    try {
        if (address.IsServer()) {
            d->engine = &BookEngine::Server();
            d->password = password;
            d->OpenServer();
            d->OpenBook();
            SettlePending();
            return;
        }
        d->path = QFileInfo(address.path).absoluteFilePath();
        d->address = BookAddress::File(d->path);
        const QFileInfo info(d->path);
        // Checked and counted at once, so that no other store of this
        // process opens the file between the look and the count.
        QMutexLocker lock(&openBooksMutex);
        const bool openHere = openBooks.value(BookKey(d->path)) > 0;
        if (info.exists() && !openHere) {
            // Only a SQLite file is handed to SQLite: anything else is left
            // untouched, byte for byte.
            if (info.isDir())
                throw d->Error(QStringLiteral("é uma pasta, não um arquivo"));
            // A pipe would be waited on for ever, and SQLite takes neither it nor a device.
            if (!info.isFile())
                throw d->Error(QStringLiteral("não é um arquivo comum"));
            QFile file(d->path);
            if (!file.open(QIODevice::ReadOnly))
                throw d->Error(QStringLiteral("o arquivo não pôde ser lido: ") + file.errorString());
            const QByteArray header = file.read(16);
            if (!header.isEmpty() && header != QByteArray("SQLite format 3\0", 16))
                throw d->Error(QStringLiteral("o arquivo não é um livro de recibos (não é um banco de dados SQLite)"));
        } else if (!info.exists() && !QDir().mkpath(info.absolutePath())) {
            throw d->Error(
                QStringLiteral("a pasta %1 não pôde ser criada").arg(QDir::toNativeSeparators(info.absolutePath())));
        } else if (info.exists() && !info.isFile()) {
            throw d->Error(QStringLiteral("não é um arquivo comum"));
        }
        d->bookKey = BookKey(d->path);
        ++openBooks[d->bookKey];
        // A file made now holds nothing to be damaged.
        if (!info.exists())
            intactBooks.insert(d->bookKey);
        lock.unlock();

        d->OpenFile(QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000"));
        d->OpenBook();
        SettlePending();
    } catch (...) {
        d->Close();
        delete d;
        throw;
    }
}

ReceiptStore::~ReceiptStore()
{
    d->Close();
    delete d;
}

QString ReceiptStore::Path() const
{
    return d->path;
}

BookAddress ReceiptStore::Address() const
{
    return d->address;
}

bool ReceiptStore::ReadOnly() const
{
    return d->readOnly;
}

QString ReceiptStore::ReadOnlyReason() const
{
    return d->readOnlyReason;
}

void ReceiptStore::EnsureWritable()
{
    d->RequireWritable();
    const QString what = QStringLiteral("o livro não pode ser gravado agora");
    d->Begin({QStringLiteral("BEGIN")}, what);
    // A write that changes no row still takes the write lock.
    QSqlQuery probe(d->db);
    const bool ok = probe.exec(QStringLiteral("UPDATE receipts SET reprints = reprints WHERE id < 0"));
    const QSqlError error = probe.lastError();
    probe.finish();
    d->Rollback();
    if (!ok)
        throw d->Error(what, error);
}

void ReceiptStore::CheckIntact()
{
    // Once is enough: what this store writes afterwards the engine keeps whole.
    if (d->checked || d->engine->intactCheck.isEmpty()) {
        d->checked = true;
        return;
    }
    if (!d->bookKey.isEmpty()) {
        const QMutexLocker lock(&openBooksMutex);
        if (intactBooks.contains(d->bookKey)) {
            d->checked = true;
            return;
        }
    }
    const QString what = QStringLiteral("o arquivo está danificado; restaure a última cópia de segurança");
    QSqlQuery check(d->db);
    check.setForwardOnly(true);
    if (!check.exec(d->engine->intactCheck) || !check.next())
        throw d->Error(what);
    QString found = check.value(0).toString();
    if (found != QStringLiteral("ok")) {
        // SQLite's first finding, on the message's one line.
        found.remove(QStringLiteral("*** in database main ***"));
        throw d->Error(what + QStringLiteral(" (SQLite: ") + found.simplified() + u')');
    }
    d->checked = true;
    if (!d->bookKey.isEmpty()) {
        const QMutexLocker lock(&openBooksMutex);
        intactBooks.insert(d->bookKey);
    }
}
