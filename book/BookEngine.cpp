// The SQLite file's and the PostgreSQL server's words for the store's statements.
#include "book/BookEngine.h"

#include <sqlite3.h>

namespace {

QString SqliteReason(const QSqlError& error)
{
    bool known = false;
    const int code = error.nativeErrorCode().toInt(&known) & 0xff; // extended codes keep the primary one below
    if (!known)
        return {};
    switch (code) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED: return QStringLiteral("outro programa está gravando no livro e não o liberou a tempo");
    case SQLITE_READONLY: return QStringLiteral("o arquivo ou a sua pasta não permite gravação");
    case SQLITE_IOERR: return QStringLiteral("erro de leitura ou gravação no disco");
    case SQLITE_CORRUPT: return QStringLiteral("o arquivo está danificado");
    case SQLITE_FULL: return QStringLiteral("o disco está cheio");
    case SQLITE_NOTADB: return QStringLiteral("o arquivo não é um banco de dados SQLite");
    default: return {};
    }
}

bool SqliteNumberTaken(const QSqlError& error)
{
    return error.nativeErrorCode().toInt() == SQLITE_CONSTRAINT_UNIQUE;
}

// The server's SQLSTATE codes, which Qt's driver keeps as the native code.
QString ServerReason(const QSqlError& error)
{
    const QString state = error.nativeErrorCode();
    if (state == QStringLiteral("23505"))
        return QStringLiteral("outro recibo que não foi cancelado já tem esse número");
    if (state == QStringLiteral("42501"))
        return QStringLiteral("o usuário não tem permissão para isso no banco do livro");
    if (state == QStringLiteral("25006"))
        return QStringLiteral("o banco do livro só aceita leitura");
    if (state == QStringLiteral("53100"))
        return QStringLiteral("o disco do servidor está cheio");
    if (state == QStringLiteral("40P01") || state == QStringLiteral("55P03"))
        return QStringLiteral("outro programa está gravando no livro e não o liberou a tempo");
    return {};
}

bool ServerNumberTaken(const QSqlError& error)
{
    return error.nativeErrorCode() == QStringLiteral("23505");
}

// The order of receipt numbers: numbers of digits only first, in their
// numeric order (2 before 10, leading zeros aside), however many digits; any
// other number after them, in the order of its text. The book keeps an index
// of exactly these terms, so that a list sorted by number reads its rows in
// order instead of sorting the whole book for every batch of them.
std::array<QString, 4> NumberOrder(const QString& digitsOnly)
{
    return {QStringLiteral("CASE WHEN %1 THEN 0 ELSE 1 END").arg(digitsOnly),
            QStringLiteral("CASE WHEN %1 THEN LENGTH(LTRIM(number, '0')) ELSE 0 END").arg(digitsOnly),
            QStringLiteral("CASE WHEN %1 THEN LTRIM(number, '0') ELSE '' END").arg(digitsOnly),
            QStringLiteral("number")};
}

// The index of those terms; PostgreSQL wants each expression in brackets.
QString NumberOrderIndex(const std::array<QString, 4>& terms, bool bracketed)
{
    QStringList parts;
    for (const QString& term : terms)
        parts << (bracketed ? u'(' + term + u')' : term);
    return QStringLiteral("CREATE INDEX receipts_number_order ON receipts (") + parts.join(QStringLiteral(", ")) + u')';
}

// The receipts' table; text is the type of every text column.
QString CreateReceipts(const QString& id, const QString& text, const QString& integer)
{
    return QStringLiteral("CREATE TABLE receipts ("
                          " id %1,"
                          " number %2 NOT NULL,"
                          " value_text %2 NOT NULL,"
                          " value_centavos %3,"
                          " amount_words %2 NOT NULL,"
                          " payer %2 NOT NULL,"
                          " payer_address %2 NOT NULL,"
                          " reference %2 NOT NULL,"
                          " city %2 NOT NULL,"
                          " date_text %2 NOT NULL,"
                          " issuer %2 NOT NULL,"
                          " issuer_id %2 NOT NULL,"
                          " issuer_address %2 NOT NULL,"
                          " issued_at %2 NOT NULL,"
                          " reprints INTEGER NOT NULL DEFAULT 0,"
                          " voided_at %2,"
                          " void_reason %2)")
        .arg(id, text, integer);
}

const QStringList CommonIndexes = {QStringLiteral("CREATE INDEX receipts_number ON receipts (number)"),
                                   QStringLiteral("CREATE INDEX receipts_payer ON receipts (payer)"),
                                   QStringLiteral("CREATE INDEX receipts_issued_at ON receipts (issued_at)")};

// A search for a value as typed ("2.350,00") looks up value_centavos.
const QString ValueIndex = QStringLiteral("CREATE INDEX receipts_value ON receipts (value_centavos)");

BookEngine MakeFile()
{
    BookEngine e;
    e.driver = QStringLiteral("QSQLITE");
    e.driverHelp = QStringLiteral("o Qt não tem o driver SQLite (QSQLITE); instale libqt6sql6-sqlite");
    e.beginWrite = {QStringLiteral("BEGIN IMMEDIATE")};
    e.beginSchema = e.beginWrite;
    e.beginRead = QStringLiteral("BEGIN");
    e.numberOrder = NumberOrder(QStringLiteral("(number <> '' AND number NOT GLOB '*[^0-9]*')"));
    e.migrations = {
        QStringList{
            CreateReceipts(QStringLiteral("INTEGER PRIMARY KEY"), QStringLiteral("TEXT"), QStringLiteral("INTEGER"))} +
            CommonIndexes,
        {NumberOrderIndex(e.numberOrder, false)},
        // The number as compared (NULL for a blank one), which numbers are
        // looked up by from now on, and the folded texts a search looks in,
        // both kept by the store (the rows there are filled in by the step
        // itself); the files a batch puts in place once recorded.
        {QStringLiteral("ALTER TABLE receipts ADD COLUMN number_key TEXT"),
         QStringLiteral("ALTER TABLE receipts ADD COLUMN search_text TEXT"),
         QStringLiteral("DROP INDEX receipts_number"),
         QStringLiteral("CREATE TABLE pending_outputs (id INTEGER PRIMARY KEY, partial TEXT NOT NULL, target TEXT NOT "
                        "NULL)")},
        // A search finds a part of a word without reading every row: the
        // folded texts' trigrams in an index SQLite keeps with the table by
        // triggers, filled here from the rows already there. The values
        // looked up as typed, and the record of the last reading through.
        {QStringLiteral("CREATE VIRTUAL TABLE receipts_search USING fts5(search_text, content='receipts', "
                        "content_rowid='id', tokenize='trigram')"),
         QStringLiteral("CREATE TRIGGER receipts_search_added AFTER INSERT ON receipts BEGIN INSERT INTO "
                        "receipts_search (rowid, search_text) VALUES (new.id, new.search_text); END"),
         QStringLiteral("CREATE TRIGGER receipts_search_removed AFTER DELETE ON receipts BEGIN INSERT INTO "
                        "receipts_search (receipts_search, rowid, search_text) VALUES ('delete', old.id, "
                        "old.search_text); END"),
         QStringLiteral("CREATE TRIGGER receipts_search_changed AFTER UPDATE OF search_text ON receipts BEGIN INSERT "
                        "INTO receipts_search (receipts_search, rowid, search_text) VALUES ('delete', old.id, "
                        "old.search_text); INSERT INTO receipts_search (rowid, search_text) VALUES (new.id, "
                        "new.search_text); END"),
         QStringLiteral("INSERT INTO receipts_search (receipts_search) VALUES ('rebuild')"), ValueIndex,
         QStringLiteral("CREATE TABLE book_checks (id INTEGER PRIMARY KEY CHECK (id = 1), checked_at TEXT NOT NULL, "
                        "file TEXT NOT NULL)"),
         // The whole book's count and total, kept as rows come, change and
         // go: a list of the whole book is counted without reading it.
         QStringLiteral("CREATE TABLE receipt_totals (id INTEGER PRIMARY KEY CHECK (id = 1), count INTEGER NOT NULL, "
                        "voided INTEGER NOT NULL, total INTEGER NOT NULL)"),
         QStringLiteral("INSERT INTO receipt_totals SELECT 1, COUNT(*), COUNT(voided_at), COALESCE(SUM(CASE WHEN "
                        "voided_at IS NULL THEN value_centavos END), 0) FROM receipts"),
         QStringLiteral("CREATE TRIGGER receipt_totals_added AFTER INSERT ON receipts BEGIN UPDATE receipt_totals SET "
                        "count = count + 1, voided = voided + (new.voided_at IS NOT NULL), total = total + CASE WHEN "
                        "new.voided_at IS NULL THEN COALESCE(new.value_centavos, 0) ELSE 0 END; END"),
         QStringLiteral("CREATE TRIGGER receipt_totals_removed AFTER DELETE ON receipts BEGIN UPDATE receipt_totals "
                        "SET count = count - 1, voided = voided - (old.voided_at IS NOT NULL), total = total - CASE "
                        "WHEN old.voided_at IS NULL THEN COALESCE(old.value_centavos, 0) ELSE 0 END; END"),
         QStringLiteral("CREATE TRIGGER receipt_totals_changed AFTER UPDATE OF voided_at, value_centavos ON receipts "
                        "BEGIN UPDATE receipt_totals SET voided = voided - (old.voided_at IS NOT NULL) + "
                        "(new.voided_at IS NOT NULL), total = total - CASE WHEN old.voided_at IS NULL THEN "
                        "COALESCE(old.value_centavos, 0) ELSE 0 END + CASE WHEN new.voided_at IS NULL THEN "
                        "COALESCE(new.value_centavos, 0) ELSE 0 END; END")},
    };
    e.versionKept = QStringLiteral("SELECT 1");
    e.readVersion = QStringLiteral("PRAGMA user_version");
    // PRAGMA takes no bound value: the version is one of this program's numbers.
    e.writeVersion = {QStringLiteral("PRAGMA user_version = %1")};
    e.countTables = QStringLiteral("SELECT COUNT(*) FROM sqlite_master");
    e.hasIndex = QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?");
    e.staging = QStringLiteral("temp.staged_receipts");
    e.receipts = QStringLiteral("main.receipts");
    e.createStaging = QStringLiteral("CREATE TEMPORARY TABLE staged_receipts (id INTEGER PRIMARY KEY, %1)");
    e.notePending = QStringLiteral("INSERT INTO pending_outputs (partial, target) VALUES (?, ?)");
    e.countPending = QStringLiteral("SELECT COUNT(*) FROM pending_outputs");
    e.readPending = QStringLiteral("SELECT id, partial, target FROM pending_outputs");
    e.intactCheck = QStringLiteral("PRAGMA quick_check(1)");
    // The pages where rows are added and the book's small tables; every
    // other page a write or a number's look-up needs is checked by SQLite
    // as it reads it.
    e.boundedCheck = {QStringLiteral("PRAGMA cell_size_check = ON"),
                      QStringLiteral("SELECT * FROM receipts ORDER BY id DESC LIMIT 2000"),
                      QStringLiteral("SELECT * FROM pending_outputs"), QStringLiteral("SELECT * FROM book_checks")};
    e.readLastCheck = QStringLiteral("SELECT checked_at, file FROM book_checks WHERE id = 1");
    e.writeLastCheck = QStringLiteral("INSERT OR REPLACE INTO book_checks (id, checked_at, file) VALUES (1, ?, ?)");
    e.searchCandidates = QStringLiteral("SELECT rowid FROM receipts_search WHERE receipts_search MATCH ? LIMIT ?");
    e.dataVersion = QStringLiteral("PRAGMA data_version");
    e.searchIndexSince = 4;
    e.readTotals = QStringLiteral("SELECT count, total, voided FROM receipt_totals WHERE id = 1");
    e.totalsSince = 4;
    e.reason = SqliteReason;
    e.numberTaken = SqliteNumberTaken;
    return e;
}

// Texts compare byte for byte, as in the file: times and numbers sort as
// their texts, whatever the server's language.
const QString ServerText = QStringLiteral("TEXT COLLATE \"C\"");

// The lock two desks starting on a new database take before either looks
// for the schema: an arbitrary number of this program's own (0x72614720e46f),
// kept as it is since desks of every version must take the same one.
const QString SchemaLock = QStringLiteral("SELECT pg_advisory_xact_lock(125762130732143)");

// The function and the trigger that keep receipt_totals as a statement of
// that kind changes rows: change says how the rows of its transition
// tables count, %1 standing for what is counted of them.
QString ServerTotals(const QString& name, const QString& event, const QString& tables, const QString& change)
{
    const auto of = [&](const QString& what) {
        QString sql = change;
        return sql.replace(QStringLiteral("%1(added)"), QStringLiteral("(SELECT %1 FROM added)").arg(what))
            .replace(QStringLiteral("%1(removed)"), QStringLiteral("(SELECT %1 FROM removed)").arg(what))
            .replace(QStringLiteral("%1(before)"), QStringLiteral("(SELECT %1 FROM before)").arg(what))
            .replace(QStringLiteral("%1(after)"), QStringLiteral("(SELECT %1 FROM after)").arg(what));
    };
    return QStringLiteral("CREATE FUNCTION recibo_totals_%1() RETURNS trigger LANGUAGE plpgsql AS $$BEGIN UPDATE "
                          "receipt_totals SET count = count %2, voided = voided %3, total = total %4; RETURN NULL; "
                          "END$$; CREATE TRIGGER receipt_totals_%1 AFTER %5 ON receipts REFERENCING %6 FOR EACH "
                          "STATEMENT EXECUTE FUNCTION recibo_totals_%1()")
        .arg(name, event == QStringLiteral("UPDATE") ? QStringLiteral("+ 0") : of(QStringLiteral("COUNT(*)")),
             of(QStringLiteral("COUNT(voided_at)")),
             of(QStringLiteral("COALESCE(SUM(CASE WHEN voided_at IS NULL THEN value_centavos END), 0)")), event,
             tables);
}

BookEngine MakeServer()
{
    BookEngine e;
    e.driver = QStringLiteral("QPSQL");
    e.driverHelp = QStringLiteral("o Qt não tem o driver PostgreSQL (QPSQL); instale libqt6sql6-psql");
    // Writers wait for one another, and the rows a writer reads to decide
    // (a number free) stay as they are until it commits; readers go on.
    e.beginWrite = {QStringLiteral("BEGIN"), QStringLiteral("LOCK TABLE receipts IN SHARE ROW EXCLUSIVE MODE")};
    e.beginSchema = {QStringLiteral("BEGIN"), SchemaLock};
    e.beginRead = QStringLiteral("BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY");
    e.numberOrder = NumberOrder(QStringLiteral("(number <> '' AND number !~ '[^0-9]')"));
    e.emptyFirst = QStringLiteral(" NULLS FIRST");
    e.emptyLast = QStringLiteral(" NULLS LAST");
    e.migrations = {
        QStringList{QStringLiteral("CREATE TABLE recibo_schema (version INTEGER NOT NULL)"),
                    CreateReceipts(QStringLiteral("BIGSERIAL PRIMARY KEY"), ServerText, QStringLiteral("BIGINT"))} +
            CommonIndexes,
        {NumberOrderIndex(e.numberOrder, true)},
        {QStringLiteral("ALTER TABLE receipts ADD COLUMN number_key ") + ServerText,
         QStringLiteral("ALTER TABLE receipts ADD COLUMN search_text ") + ServerText,
         QStringLiteral("DROP INDEX receipts_number"),
         QStringLiteral("CREATE TABLE pending_outputs (id BIGSERIAL PRIMARY KEY, partial TEXT NOT NULL, target TEXT "
                        "NOT NULL, desk TEXT NOT NULL)")},
        // The values looked up as typed; the texts' trigram index is a
        // speedup, since it needs an extension. The whole book's count and
        // total, kept by the server once for each statement that adds,
        // changes or removes rows.
        {ValueIndex,
         QStringLiteral("CREATE TABLE receipt_totals (id INTEGER PRIMARY KEY CHECK (id = 1), count BIGINT NOT NULL, "
                        "voided BIGINT NOT NULL, total BIGINT NOT NULL)"),
         QStringLiteral("INSERT INTO receipt_totals SELECT 1, COUNT(*), COUNT(voided_at), COALESCE(SUM(CASE WHEN "
                        "voided_at IS NULL THEN value_centavos END), 0) FROM receipts"),
         ServerTotals(QStringLiteral("added"), QStringLiteral("INSERT"), QStringLiteral("NEW TABLE AS added"),
                      QStringLiteral("+ %1(added)")),
         ServerTotals(QStringLiteral("removed"), QStringLiteral("DELETE"), QStringLiteral("OLD TABLE AS removed"),
                      QStringLiteral("- %1(removed)")),
         ServerTotals(QStringLiteral("changed"), QStringLiteral("UPDATE"),
                      QStringLiteral("OLD TABLE AS before NEW TABLE AS after"),
                      QStringLiteral("- %1(before) + %1(after)"))},
    };
    e.versionKept = QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema() "
                                   "AND tablename = 'recibo_schema'");
    e.readVersion = QStringLiteral("SELECT COALESCE(MAX(version), 0) FROM recibo_schema");
    e.writeVersion = {QStringLiteral("DELETE FROM recibo_schema"),
                      QStringLiteral("INSERT INTO recibo_schema (version) VALUES (%1)")};
    e.countTables = QStringLiteral("SELECT COUNT(*) FROM pg_catalog.pg_tables WHERE schemaname = current_schema()");
    e.hasIndex = QStringLiteral(
        "SELECT COUNT(*) FROM pg_catalog.pg_indexes WHERE schemaname = current_schema() AND indexname = ?");
    e.readOnlySession = {QStringLiteral("SET SESSION CHARACTERISTICS AS TRANSACTION READ ONLY")};
    e.staging = QStringLiteral("pg_temp.staged_receipts");
    e.receipts = QStringLiteral("receipts");
    // The book's own columns and types; the key the row of the batch.
    e.createStaging = QStringLiteral("CREATE TEMPORARY TABLE staged_receipts (LIKE receipts)");
    e.notePending = QStringLiteral("INSERT INTO pending_outputs (partial, target, desk) VALUES (?, ?, ?)");
    e.countPending = QStringLiteral("SELECT COUNT(*) FROM pending_outputs WHERE desk = ?");
    e.readPending = QStringLiteral("SELECT id, partial, target FROM pending_outputs WHERE desk = ?");
    e.pendingPerDesk = true;
    // A search looks for a text anywhere in search_text: trigrams find it
    // without reading every row (pg_trgm is a trusted extension: the
    // database's owner may add it).
    e.speedups = {QStringLiteral("CREATE EXTENSION IF NOT EXISTS pg_trgm"),
                  QStringLiteral("CREATE INDEX IF NOT EXISTS receipts_search ON receipts USING gin (search_text "
                                 "gin_trgm_ops)")};
    e.speedupIndex = QStringLiteral("receipts_search");
    e.refreshStatistics = QStringLiteral("ANALYZE receipts");
    e.readTotals = QStringLiteral("SELECT count, total, voided FROM receipt_totals WHERE id = 1");
    e.totalsSince = 4;
    e.failureEndsTransaction = true;
    e.server = true;
    e.reason = ServerReason;
    e.numberTaken = ServerNumberTaken;
    return e;
}

} // namespace

const BookEngine& BookEngine::File()
{
    static const BookEngine engine = MakeFile();
    return engine;
}

const BookEngine& BookEngine::Server()
{
    static const BookEngine engine = MakeServer();
    return engine;
}
