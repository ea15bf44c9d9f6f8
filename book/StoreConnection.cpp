// The receipt book's connection: opening a file or a server's database, telling failures, reconnecting.
#include "book/StorePrivate.h"

#include "book/BookFileLocks.h"
#include "book/Libpq.h"

#include "platform/DataFolder.h"
#include "platform/DurableFile.h"
#include "platform/FileAccess.h"
#include "platform/FileLock.h"
#include "platform/Leftovers.h"
#include "platform/UserName.h"

#include <QAtomicInt>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QSqlDriver>
#include <QSqlError>
#include <QTemporaryFile>
#include <QUrl>

#include <sqlite3.h>

using namespace Store;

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

// Up to this size a book is read through for damage in every process: it
// takes a few tens of milliseconds.
constexpr qint64 WholeCheckUpTo = qint64(32) * 1024 * 1024;
constexpr int WholeCheckEveryDays = 7;

using Platform::FileIdentity;
using Platform::MayWrite;

// What SQLite keeps beside a book while it is open.
const char* const Companions[] = {"-wal", "-shm", "-journal"};

void RemoveWithCompanions(const QString& path)
{
    for (const char* companion : Companions)
        QFile::remove(path + QLatin1StringView(companion));
    QFile::remove(path);
}

QString BookKey(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}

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

// The server's book named without parentheses of its own, to sit inside a message's.
QString PlaceOf(const BookAddress& address)
{
    QString place = QStringLiteral("banco %1 ").arg(address.database) +
                    (address.host.isEmpty() || address.host.startsWith(u'/')
                         ? QStringLiteral("neste computador") +
                               (address.port == 5432 ? QString() : QStringLiteral(", porta %1").arg(address.port))
                         : QStringLiteral("em %1:%2").arg(address.host).arg(address.port));
    if (!address.user.isEmpty())
        place += QStringLiteral(", usuário %1").arg(address.user);
    return place;
}

EBookError Unreached(const BookAddress& address, const QString& reason, const QString& what = {})
{
    QString message =
        QStringLiteral("O servidor do livro de recibos não responde: %1 (%2)").arg(reason, PlaceOf(address));
    if (!what.isEmpty())
        message += QStringLiteral("; ") + what;
    return EBookError(message, EBookError::Cause::ServerGone);
}

PGconn* ConnectionOf(const QSqlDatabase& db)
{
    if (!db.isValid() || !db.driver())
        return nullptr;
    // Qt names the type as the compiler spells it: "pg_conn*", or "PGconn*".
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() ||
        (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        return nullptr;
    return *static_cast<PGconn* const*>(handle.constData());
}

} // namespace

QString ReceiptStore::Private::Where() const
{
    // "Livro de recibos no banco recibos em ...", not "Livro de recibos recibos em ...".
    return engine->server ? QStringLiteral("no banco ") + address.Display() : address.Display();
}

QString ReceiptStore::Private::Reason(const QSqlError& error) const
{
    QString reason = engine->reason(error);
    // On a full disk SQLite cannot even open the book: it finds no room for
    // the memory it shares beside it.
    if (!engine->server && !error.nativeErrorCode().isEmpty() &&
        (error.nativeErrorCode().toInt() & 0xff) == SQLITE_IOERR) {
        if (Platform::LittleRoomIn(QFileInfo(path).absolutePath(), qint64(64) * 1024))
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
    PGconn* const connection = ConnectionOf(db);
    return !connection || Libpq::Status(connection) != CONNECTION_OK || (watchdog && watchdog->Fired());
}

ReceiptStore::Private::Watched::Watched(const Private& d)
{
    if (!d.watchdog)
        return;
    if (PGconn* const connection = ConnectionOf(d.db); connection && Libpq::Socket(connection) >= 0) {
        dog_ = d.watchdog.get();
        dog_->Arm(Libpq::Socket(connection));
    }
}

ReceiptStore::Private::Watched::~Watched()
{
    if (dog_)
        dog_->Disarm();
}

void ReceiptStore::Private::Abandon() const
{
    auto* self = const_cast<Private*>(this);
    self->lost = true;
    if (!db.isValid())
        return;
    // The driver goes first: a statement still held, here or in a caller,
    // then finds no driver to free itself with.
    self->db = QSqlDatabase();
    QSqlDatabase::removeDatabase(connection);
    self->activeByKey.reset();
    self->stageInsert.reset();
    self->stageOpen = false;
}

EBookError ReceiptStore::Private::Error(const QString& what, const QSqlError& error) const
{
    if (error.isValid() && Lost(error)) {
        const bool timedOut = watchdog && watchdog->Fired();
        Abandon();
        return Unreached(address, ServerReach::LostReason(error.nativeErrorCode(), timedOut), what);
    }
    QString message = QStringLiteral("Livro de recibos %1: %2").arg(Where(), what);
    QString detail = Reason(error);
    // The engine's own words are English, or the server's language: its code instead.
    if (detail.isEmpty() && !error.nativeErrorCode().isEmpty())
        detail = engine->server ? QStringLiteral("o servidor respondeu com o código %1").arg(error.nativeErrorCode())
                                : QStringLiteral("o SQLite respondeu com o código %1").arg(error.nativeErrorCode());
    if (!detail.isEmpty())
        message += QStringLiteral(" (") + detail + u')';
    return EBookError(message);
}

void ReceiptStore::Private::OpenFile(const QString& options, const QString& name)
{
    // The file's locks are this connection's own where the system allows:
    // nothing else in the process that opens and closes the file drops them.
    static_cast<void>(BookFileLocks::HeldByConnection());
    db = QSqlDatabase::addDatabase(engine->driver, connection);
    if (!db.isValid())
        throw Error(engine->driverHelp);
    db.setDatabaseName(name.isEmpty() ? path : name);
    QString all = QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(ServerReach::WaitSeconds() * 1000);
    if (!options.isEmpty())
        all += u';' + options;
    db.setConnectOptions(all);
    if (!db.open())
        throw Error(QStringLiteral("o arquivo não pôde ser aberto"), db.lastError());
    // Before anything is read: SQLite then never makes the shared memory
    // beside the book, which the process could not remove while open.
    if (BookFileLocks::KeptToProcess(path))
        Exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE"), QStringLiteral("o arquivo não pôde ser aberto"));
}

void ReceiptStore::Private::OpenFileToRead()
{
    const QString file = QUrl::fromLocalFile(path).toString(QUrl::FullyEncoded);
    const QString options = QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI");
    OpenFile(options, file + QStringLiteral("?mode=ro"));
    {
        QSqlQuery probe(db);
        if (probe.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) && probe.next())
            return;
    }
    // A book whose shared memory beside it is not there and cannot be made
    // there (a folder or a disk nobody writes to): no program is writing
    // it, and it is read as the file is.
    CloseConnection();
    OpenFile(options, file + QStringLiteral("?immutable=1"));
}

void ReceiptStore::ThreadOver()
{
    Libpq::ThreadOver();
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
    const int wait = ServerReach::WaitSeconds();
    // A connection once open has no connect timeout: TCP's keepalives and
    // its timeout for data not acknowledged end a path that went away, the
    // server's statement timeout a statement that waits too long there, and
    // the watchdog a path that holds the connection and answers nothing.
    QStringList options{
        QStringLiteral("connect_timeout=%1").arg(ServerReach::ConnectSeconds()),
        QStringLiteral("application_name=recibo"), QStringLiteral("keepalives=1"),
        QStringLiteral("keepalives_idle=%1").arg(wait), QStringLiteral("keepalives_interval=1"),
        QStringLiteral("keepalives_count=%1").arg(wait), QStringLiteral("tcp_user_timeout=%1").arg(3 * wait * 1000),
        // The server's notices ("does not exist, skipping") are no news for the user.
        QStringLiteral("options='-c client_min_messages=warning -c statement_timeout=%1'").arg(3 * wait * 1000)};
    if (BookAddress::SslModes().contains(address.sslMode))
        options << QStringLiteral("sslmode=") + address.sslMode;
    db.setConnectOptions(options.join(u';'));
    QElapsedTimer took;
    took.start();
    if (db.open()) {
        lost = false;
        activeByKey.reset();
        if (!watchdog)
            watchdog = std::make_unique<ServerReach::Watchdog>();
        if (readOnly)
            for (const QString& statement : engine->readOnlySession)
                Exec(statement, QStringLiteral("o livro não pôde ser aberto"));
        return;
    }
    const qint64 elapsed = took.elapsed();
    CloseConnection();
    lost = true;
    // Qt's driver keeps no more than libpq's words: asked again, step by step, for the codes.
    const ServerReach::Refusal refusal = ServerReach::Diagnose(address, password, elapsed);
    using Kind = ServerReach::Refusal::Kind;
    switch (refusal.kind) {
    case Kind::PasswordRefused:
        throw EBookError(QStringLiteral("Livro de recibos %1: o servidor %2 recusou a senha do usuário %3 (ou ela "
                                        "não foi dada)")
                             .arg(Where(), ServerOf(address), UserOf(address)),
                         EBookError::Cause::PasswordRefused);
    case Kind::NoDatabase:
        throw EBookError(QStringLiteral("Livro de recibos %1: o servidor %2 não tem o banco %3")
                             .arg(Where(), ServerOf(address), address.database));
    case Kind::UserRefused:
        throw EBookError(QStringLiteral("Livro de recibos %1: o servidor %2 não deixa o usuário %3 entrar no banco %4 "
                                        "(o usuário não existe ou as regras do servidor não o permitem)")
                             .arg(Where(), ServerOf(address), UserOf(address), address.database));
    case Kind::NoTls:
    case Kind::Other: throw EBookError(QStringLiteral("Livro de recibos %1: %2").arg(Where(), refusal.reason));
    case Kind::Busy:
    case Kind::Unreached: break;
    }
    throw Unreached(address, refusal.reason);
}

void ReceiptStore::Private::CloseConnection()
{
    fileStage.reset();
    if (lost)
        Abandon();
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
        const Watched watch(*this);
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
    const Watched watch(*this);
    if (!query.exec())
        throw Error(what, query.lastError());
}

bool ReceiptStore::Private::Next(QSqlQuery& query) const
{
    const Watched watch(*this);
    return query.next();
}

void ReceiptStore::Private::Exec(const QString& sql, const QString& what)
{
    Ready();
    QSqlQuery query(db);
    const Watched watch(*this);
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
        const Watched watch(*this);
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
    if (db.isOpen()) {
        const Watched watch(*this);
        QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
    }
}

void ReceiptStore::Private::Commit(const QString& what)
{
    // A query of its own, not db.commit(): its error keeps the engine's code
    // (a full disk shows only here).
    QSqlQuery commit(db);
    const Watched watch(*this);
    const bool ok = commit.exec(QStringLiteral("COMMIT"));
    inTransaction = false;
    searchPlan.reset();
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

bool ReceiptStore::MakeInPlace(const QString& path)
{
    const QFileInfo info(path);
    // A folder that cannot be made or written is told by the open itself.
    if (!QDir().mkpath(info.absolutePath()))
        return false;
    // What a program killed while making a book here left.
    const QString prefix = u'.' + info.fileName() + QStringLiteral("-novo-");
    QStringList companions;
    for (const char* companion : Companions)
        companions << QString::fromLatin1(companion);
    Platform::RemoveLeftovers(info.absolutePath(), prefix, companions);
    QString hidden;
    {
        // Gone before the file is used: a temporary file keeps its file open
        // until then, and Windows renames no file open without sharing that.
        QTemporaryFile file(info.absolutePath() + u'/' + prefix + QStringLiteral("XXXXXX"));
        if (!file.open())
            return false;
        file.setAutoRemove(false);
        hidden = file.fileName();
    }
    // Held until it is in place, so that no other program takes it for a
    // leftover; one that did between is not made again here, and the open
    // says why.
    const Platform::FileLock hold(hidden, true);
    if (!hold.Held() || !QFileInfo::exists(hidden)) {
        RemoveWithCompanions(hidden);
        return false;
    }
    // The permissions a book made in place gets, not a temporary file's.
    Platform::GivePermissions(hidden, path);
    try {
        // Closed, the book is whole in its one file: SQLite folds the log in.
        ReceiptStore made(BookAddress::File(hidden));
    } catch (const EBookError& error) {
        RemoveWithCompanions(hidden);
        throw EBookError(QString(error.Message()).replace(hidden, info.absoluteFilePath()), error.Why());
    }
    // Never over a book made meanwhile by another program: that one is the
    // book (QFile::rename would copy over it where the rename fails).
    QString why;
    const bool placed = Platform::RenameNew(hidden, path, why);
    if (!placed)
        RemoveWithCompanions(hidden);
    Platform::SyncFolder(info.absolutePath());
    return placed;
}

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
        // A new book is made whole beside its place and only then put there:
        // another program never finds it half made (an empty file, which
        // is no book).
        const bool made = !QFileInfo::exists(d->path) && MakeInPlace(d->path);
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
        if (!info.exists() || made)
            intactBooks.insert(d->bookKey);
        lock.unlock();

        // A book this program may not write is still a book to read.
        d->cannotWrite = info.exists() && (!MayWrite(d->path) || !MayWrite(info.absolutePath()));
        if (d->cannotWrite)
            d->OpenFileToRead();
        else
            d->OpenFile({});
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
    const Private::Watched watch(*d);
    const bool ok = probe.exec(QStringLiteral("UPDATE receipts SET reprints = reprints WHERE id < 0"));
    const QSqlError error = probe.lastError();
    probe.finish();
    d->Rollback();
    if (!ok)
        throw d->Error(what, error);
}

// A file is read through for damage where there is reason to doubt it: a
// book small enough to read at once (every time); one never read through
// by this program; one read through as another file (copied, restored, moved
// from another disk: a copy made while it was written may be torn); one
// last read through more than a week ago. Otherwise the check is bounded:
// the pages where rows are added and the small tables, with SQLite checking
// each cell of every page it reads from then on. Every page a write changes,
// and every page of the number index a number is looked up in, is read by
// that write before anything changes, and a page found damaged fails it:
// the transaction rolls back, nothing is written. Damage elsewhere is neither
// used nor made worse by the write, and is found by the next reading through.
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
    const QString file = FileIdentity(d->path);
    bool note = false;
    if (d->WholeCheckDue(file, note)) {
        QSqlQuery check(d->db);
        check.setForwardOnly(true);
        if (!check.exec(d->engine->intactCheck) || !check.next())
            throw d->Error(what);
        // SQLite's findings are its English words: the user is told only that the file is damaged.
        if (check.value(0).toString() != QStringLiteral("ok"))
            throw d->Error(what);
        check.finish();
        if (note)
            d->NoteWholeCheck(file);
    } else {
        for (const QString& statement : d->engine->boundedCheck) {
            QSqlQuery check(d->db);
            check.setForwardOnly(true);
            bool ok = check.exec(statement);
            while (ok && check.next()) {
            }
            const QSqlError error = check.lastError();
            if (ok && !error.isValid())
                continue;
            const int code = error.nativeErrorCode().toInt() & 0xff;
            if (code == SQLITE_CORRUPT || code == SQLITE_NOTADB)
                throw d->Error(what);
            throw d->Error(QStringLiteral("o livro não pôde ser lido"), error);
        }
    }
    d->checked = true;
    if (!d->bookKey.isEmpty()) {
        const QMutexLocker lock(&openBooksMutex);
        intactBooks.insert(d->bookKey);
    }
}

bool ReceiptStore::Private::WholeCheckDue(const QString& file, bool& note)
{
    // A small book is read through every time, and its reading is not
    // noted: a process that records nothing changes nothing in it.
    note = false;
    QSqlQuery size(db);
    if (!size.exec(QStringLiteral("SELECT page_count * page_size FROM pragma_page_count, pragma_page_size")) ||
        !size.next() || size.value(0).toLongLong() <= WholeCheckUpTo)
        return true;
    size.finish();
    note = true;
    QSqlQuery last(db);
    // A book without the record (older, or newer and read-only) is read through.
    if (engine->readLastCheck.isEmpty() || !last.exec(engine->readLastCheck) || !last.next())
        return true;
    const QDateTime checkedAt = TimeFrom(last.value(0));
    return last.value(1).toString() != file || !checkedAt.isValid() ||
           checkedAt.addDays(WholeCheckEveryDays) < QDateTime::currentDateTimeUtc();
}

void ReceiptStore::Private::NoteWholeCheck(const QString& file)
{
    if (readOnly || file.isEmpty() || engine->writeLastCheck.isEmpty())
        return;
    try {
        Write(QStringLiteral("o livro não pôde ser gravado"), [&] {
            QSqlQuery note = Prepare(engine->writeLastCheck);
            note.addBindValue(TimeText(QDateTime::currentDateTimeUtc()));
            note.addBindValue(file);
            Exec(note, QStringLiteral("o livro não pôde ser gravado"));
        });
    } catch (const EBookError&) {
        // Only the next process's time: it reads the book through again.
    }
}
