// The receipt book's schema: made on a new book, brought up to date on an older one, a newer or foreign one left alone.
#include "book/StorePrivate.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QThread>

using namespace Store;

int ReceiptStore::Private::Version()
{
    const auto unreadable = [&](const QSqlError& error) {
        // Reading a book shared by several programs writes beside it.
        const QFileInfo file(path);
        if (!engine->server && (!QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !file.isWritable())))
            return Error(QStringLiteral("o livro não pode ser gravado: a pasta %1 ou o arquivo não permite gravação")
                             .arg(QDir::toNativeSeparators(file.absolutePath())),
                         error);
        return Error(QStringLiteral("não é um livro de recibos legível"), error);
    };
    const Watched watch(*this);
    QSqlQuery kept(db);
    if (!kept.exec(engine->versionKept) || !kept.next())
        throw unreadable(kept.lastError());
    if (kept.value(0).toInt() == 0)
        return 0;
    kept.finish();
    QSqlQuery query(db);
    if (!query.exec(engine->readVersion) || !query.next())
        throw unreadable(query.lastError());
    return query.value(0).toInt();
}

// A database of other programs' tables and no book: nothing is done to it.
QString ReceiptStore::Private::Foreign() const
{
    return engine->server
               ? QStringLiteral("o banco tem tabelas de outro programa e nenhum livro de recibos; nada foi criado nem "
                                "alterado nele")
               : QStringLiteral("o arquivo é um banco de dados de outro programa, não um livro de recibos");
}

bool ReceiptStore::Private::HasTables()
{
    QSqlQuery query(db);
    if (!query.exec(engine->countTables) || !query.next())
        throw Error(QStringLiteral("não é um livro de recibos legível"), query.lastError());
    return query.value(0).toInt() > 0;
}

bool ReceiptStore::Private::HasActiveNumberIndex()
{
    return HasIndex(ActiveNumberIndex);
}

bool ReceiptStore::Private::HasIndex(const QString& name)
{
    QSqlQuery query = Prepare(engine->hasIndex);
    query.addBindValue(name);
    Exec(query, QStringLiteral("o livro não pôde ser lido"));
    return query.next() && query.value(0).toInt() > 0;
}

std::vector<DuplicateNumber> ReceiptStore::Private::Duplicates()
{
    QSqlQuery query = Prepare(
        QStringLiteral("SELECT MIN(number), COUNT(*) FROM receipts WHERE voided_at IS NULL AND number_key IS NOT NULL "
                       "GROUP BY number_key HAVING COUNT(*) > 1 ORDER BY MIN(number)"));
    Exec(query, QStringLiteral("os números repetidos não puderam ser lidos"));
    std::vector<DuplicateNumber> found;
    while (query.next())
        found.push_back({query.value(0).toString(), query.value(1).toInt()});
    return found;
}

void ReceiptStore::Private::FillDerivedColumns()
{
    const QString what = QStringLiteral("o livro não pôde ser preparado");
    QSqlQuery rows =
        Prepare(QStringLiteral("SELECT id, %1, %2, %3 FROM receipts")
                    .arg(ColumnOf(&Receipt::Number), ColumnOf(&Receipt::ReceivedFrom), ColumnOf(&Receipt::Reference)));
    Exec(rows, what);
    // Read whole first: a server's driver takes one statement at a time.
    std::vector<std::pair<QVariant, Receipt>> found;
    while (rows.next()) {
        Receipt r;
        r.Number = rows.value(1).toString();
        r.ReceivedFrom = rows.value(2).toString();
        r.Reference = rows.value(3).toString();
        found.emplace_back(rows.value(0), r);
    }
    rows.finish();
    QSqlQuery update = Prepare(QStringLiteral("UPDATE receipts SET number_key = ?, search_text = ? WHERE id = ?"));
    for (const auto& [id, r] : found) {
        update.bindValue(0, KeyValue(r.Number));
        update.bindValue(1, SearchText(r));
        update.bindValue(2, id);
        Exec(update, what);
    }
}

// The index once no number is repeated; until then one that allows the
// pairs, so that numbers are still looked up at once. Inside a write
// transaction.
void ReceiptStore::Private::AddActiveNumberIndexIfFree()
{
    if (HasActiveNumberIndex())
        return;
    const QString what = QStringLiteral("o livro não pôde ser preparado");
    if (!Duplicates().empty()) {
        Exec(QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_active_number_repeated ON receipts (number_key) "
                            "WHERE voided_at IS NULL"),
             what);
        return;
    }
    Exec(CreateActiveNumberIndex, what);
    Exec(QStringLiteral("DROP INDEX IF EXISTS receipts_active_number_repeated"), what);
}

// Brings the book to this program's schema. Several programs may open a new
// book at once: each step takes the schema's lock first and looks at the
// version again under it, so that only one of them makes the step.
void ReceiptStore::Private::Migrate()
{
    const QString what = QStringLiteral("o livro não pôde ser preparado");
    for (;;) {
        Begin(engine->beginSchema, what);
        try {
            const int version = Version();
            if (version >= SchemaVersion) {
                Commit(what);
                return;
            }
            if (version == 0 && HasTables())
                throw Error(Foreign());
            for (const QString& statement : engine->migrations[std::size_t(version)])
                Exec(statement, what);
            if (version == 2)
                FillDerivedColumns();
            for (const QString& statement : engine->writeVersion)
                Exec(statement.contains(QStringLiteral("%1")) ? statement.arg(version + 1) : statement, what);
            Commit(what);
        } catch (...) {
            Rollback();
            throw;
        }
    }
}

void ReceiptStore::Private::OpenBook()
{
    // The version and the tables as of one moment, though another program
    // may be making the book right now.
    Begin({engine->beginRead}, QStringLiteral("não é um livro de recibos legível"));
    int version = 0;
    bool foreign = false;
    try {
        version = Version();
        foreign = version == 0 && HasTables();
    } catch (...) {
        Rollback();
        throw;
    }
    Commit(QStringLiteral("não é um livro de recibos legível"));
    searchIndexed = engine->searchIndexSince > 0 && version >= engine->searchIndexSince;
    totalsKept = engine->totalsSince > 0 && version >= engine->totalsSince;
    if (foreign)
        throw Error(Foreign());
    if (cannotWrite) {
        // Read as it is, neither brought up to date nor settled: listed,
        // searched (along the rows where the book is too old for the
        // index), exported; issuing refused with the reason.
        readOnly = true;
        readOnlyReason = QStringLiteral("Livro de recibos %1: o livro não pode ser gravado agora (o arquivo ou a sua "
                                        "pasta não permite gravação). Ele está aberto só para leitura.")
                             .arg(Where());
        return;
    }
    if (version > SchemaVersion) {
        // A newer program's book: read what this one knows, change nothing.
        readOnly = true;
        if (engine->server) {
            for (const QString& statement : engine->readOnlySession)
                Exec(statement, QStringLiteral("o livro não pôde ser aberto"));
        } else {
            CloseConnection();
            OpenFile(QStringLiteral("QSQLITE_OPEN_READONLY"));
        }
        readOnlyReason =
            QStringLiteral("O livro de recibos %1 foi gravado por uma versão mais nova do programa (esquema %2; "
                           "este programa conhece até o %3). Ele está aberto só para leitura.")
                .arg(Where())
                .arg(version)
                .arg(SchemaVersion);
        return;
    }

    if (!engine->server) {
        // Several copies of the program may share the book; a row survives
        // the program being killed right after its commit.
        // Switching to WAL needs the file to itself, and SQLite does not wait
        // for that: while another program opens the same new book at this
        // moment, the switch is tried again until the busy timeout.
        QSqlQuery journal(db);
        QDeadlineTimer deadline(ServerReach::WaitSeconds() * 1000);
        while (!journal.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !journal.next()) {
            if (deadline.hasExpired())
                throw Error(QStringLiteral("o livro não pôde ser aberto para gravação"), journal.lastError());
            QThread::msleep(10);
        }
        if (journal.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
            throw Error(QStringLiteral("o livro não pôde ser aberto para gravação"));
        journal.finish();
        Exec(QStringLiteral("PRAGMA synchronous = FULL"), QStringLiteral("o livro não pôde ser aberto"));
    }
    Migrate();
    searchIndexed = engine->searchIndexSince > 0;
    totalsKept = engine->totalsSince > 0;
    if (!HasActiveNumberIndex())
        Write(QStringLiteral("o livro não pôde ser preparado"), [&] { AddActiveNumberIndexIfFree(); });
    AddSpeedups();
}

void ReceiptStore::Private::AddSpeedups()
{
    if (engine->speedups.isEmpty() || HasIndex(engine->speedupIndex))
        return;
    try {
        Write(QStringLiteral("o livro não pôde ser preparado"), [&] {
            for (const QString& statement : engine->speedups)
                Exec(statement, QStringLiteral("o livro não pôde ser preparado"));
        });
    } catch (const EBookError& error) {
        // Slower searches, the same book; a server gone is told by the next step.
        if (error.Why() == EBookError::Cause::ServerGone)
            throw;
    }
}
