// The receipt book in its SQLite file: recording, listing, voiding and exporting receipts.
#include "book/ReceiptStore.h"

#include "conversions/Conversions.h"
#include "folding/Folding.h"
#include "numbering/Numbering.h"
#include "record/Columns.h"

#include <QAtomicInt>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSaveFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QThread>
#include <QVariant>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// Every column of the table in its order: the key, the receipt's texts
// where the book keeps them with the value in centavos after its text, and
// what the book adds.
const QStringList Columns = [] {
    std::array<const char*, ReceiptFields.size()> texts{};
    for (const ReceiptField& field : ReceiptFields)
        texts[std::size_t(field.bookPlace)] = field.bookColumn;
    QStringList columns{QStringLiteral("id")};
    for (const char* text : texts) {
        columns << QString::fromLatin1(text);
        if (std::string_view(text) == ReceiptFields[FieldIndex(&Receipt::Value)].bookColumn)
            columns << QStringLiteral("value_centavos");
    }
    columns << QStringLiteral("issued_at") << QStringLiteral("reprints") << QStringLiteral("voided_at")
            << QStringLiteral("void_reason");
    return columns;
}();

// Where each field's column is in Columns, in the fields' order.
const std::array<int, ReceiptFields.size()> TextAt = [] {
    std::array<int, ReceiptFields.size()> at{};
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
        at[field] = int(Columns.indexOf(QLatin1String(ReceiptFields[field].bookColumn)));
    return at;
}();
const int CentavosAt = int(Columns.indexOf(QStringLiteral("value_centavos")));
const int IssuedAtAt = int(Columns.indexOf(QStringLiteral("issued_at")));
const int ReprintsAt = int(Columns.indexOf(QStringLiteral("reprints")));
const int VoidedAtAt = int(Columns.indexOf(QStringLiteral("voided_at")));
const int VoidReasonAt = int(Columns.indexOf(QStringLiteral("void_reason")));

// The book's column of one of the receipt's texts.
QString ColumnOf(QString Receipt::*member)
{
    return QString::fromLatin1(ReceiptFields[std::size_t(FieldIndex(member))].bookColumn);
}

// Columns whose earlier texts the window offers as completions.
const QStringList CompletedColumns = [] {
    QStringList columns;
    for (const ReceiptField& field : ReceiptFields)
        if (field.completed)
            columns << QString::fromLatin1(field.bookColumn);
    return columns;
}();

// Fixed width, so that texts sort and compare as the times do.
const QString TimeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ");

QString TimeText(const QDateTime& time)
{
    return time.toUTC().toString(TimeFormat);
}

QDateTime TimeFrom(const QVariant& text)
{
    if (text.isNull())
        return {};
    QDateTime time = QDateTime::fromString(text.toString(), Qt::ISODateWithMs);
    if (!time.isValid())
        time = QDateTime::fromString(text.toString(), Qt::ISODate);
    return time.toUTC();
}

// A time as a spreadsheet shows it: local, with its offset from UTC
// (2026-12-24T23:54:37-03:00).
QString LocalTimeText(const QDateTime& time)
{
    const QDateTime local = time.toLocalTime();
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return local.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + (offset < 0 ? u'-' : u'+') +
           QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QChar(u'0')).arg(minutes % 60, 2, 10, QChar(u'0'));
}

QString BookField(const StoredReceipt& row, BookColumn column)
{
    switch (column) {
    case BookColumn::IssuedAt: return LocalTimeText(row.receipt.IssuedAt);
    case BookColumn::Reprints: return QString::number(row.reprints);
    case BookColumn::VoidedAt: return row.voidedAt.isValid() ? LocalTimeText(row.voidedAt) : QString();
    case BookColumn::VoidReason: return ForSpreadsheet(row.voidReason);
    case BookColumn::ValueCentavos:
        return row.receipt.ValueCentavos ? QString::number(*row.receipt.ValueCentavos) : QString();
    }
    return {};
}

// An empty field is an empty text, never NULL: outside tools compare texts.
QString NotNull(const QString& text)
{
    return text.isNull() ? QStringLiteral("") : text;
}

QString SelectedColumns()
{
    return Columns.join(QStringLiteral(", "));
}

// The order of receipt numbers: numbers of digits only first, in their
// numeric order (2 before 10, leading zeros aside), however many digits; any
// other number after them, in the order of its text. The book keeps an index
// of exactly these terms, so that a list sorted by number reads its rows in
// order instead of sorting the whole book for every batch of them.
#define RECIBO_DIGITS_ONLY "(number <> '' AND number NOT GLOB '*[^0-9]*')"
#define RECIBO_NUMBER_ORDER_1 "CASE WHEN " RECIBO_DIGITS_ONLY " THEN 0 ELSE 1 END"
#define RECIBO_NUMBER_ORDER_2 "CASE WHEN " RECIBO_DIGITS_ONLY " THEN LENGTH(LTRIM(number, '0')) ELSE 0 END"
#define RECIBO_NUMBER_ORDER_3 "CASE WHEN " RECIBO_DIGITS_ONLY " THEN LTRIM(number, '0') ELSE '' END"
constexpr std::array<const char*, 4> NumberOrder{RECIBO_NUMBER_ORDER_1, RECIBO_NUMBER_ORDER_2, RECIBO_NUMBER_ORDER_3,
                                                 "number"};

// The schema, step by step: step n takes a book of version n to n + 1.
using Migration = std::array<const char*, 4>;
const std::array<Migration, ReceiptStore::SchemaVersion> Migrations{{
    {"CREATE TABLE receipts ("
     " id INTEGER PRIMARY KEY,"
     " number TEXT NOT NULL,"
     " value_text TEXT NOT NULL,"
     " value_centavos INTEGER,"
     " amount_words TEXT NOT NULL,"
     " payer TEXT NOT NULL,"
     " payer_address TEXT NOT NULL,"
     " reference TEXT NOT NULL,"
     " city TEXT NOT NULL,"
     " date_text TEXT NOT NULL,"
     " issuer TEXT NOT NULL,"
     " issuer_id TEXT NOT NULL,"
     " issuer_address TEXT NOT NULL,"
     " issued_at TEXT NOT NULL,"
     " reprints INTEGER NOT NULL DEFAULT 0,"
     " voided_at TEXT,"
     " void_reason TEXT)",
     "CREATE INDEX receipts_number ON receipts (number)", "CREATE INDEX receipts_payer ON receipts (payer)",
     "CREATE INDEX receipts_issued_at ON receipts (issued_at)"},
    {"CREATE INDEX receipts_number_order ON receipts (" RECIBO_NUMBER_ORDER_1 ", " RECIBO_NUMBER_ORDER_2
     ", " RECIBO_NUMBER_ORDER_3 ", number)"},
    // The number as compared (NULL for a blank one), which numbers are
    // looked up by from now on, and the folded texts a search looks in, both
    // kept by the store (the rows there are filled in by the step itself);
    // the files a batch puts in place once recorded.
    {"ALTER TABLE receipts ADD COLUMN number_key TEXT", "ALTER TABLE receipts ADD COLUMN search_text TEXT",
     "DROP INDEX receipts_number",
     "CREATE TABLE pending_outputs (id INTEGER PRIMARY KEY, partial TEXT NOT NULL, target TEXT NOT NULL)"},
}};

// No two receipts that are not voided carry one number. A book that holds
// such pairs from an older version gets it once they are resolved.
const QString ActiveNumberIndex = QStringLiteral("receipts_active_number");
const QString CreateActiveNumberIndex =
    QStringLiteral("CREATE UNIQUE INDEX receipts_active_number ON receipts (number_key) WHERE voided_at IS NULL");

// The number's key as the book keeps it: NULL for a blank number.
QVariant KeyValue(const QString& number)
{
    const QString key = Numbering::Key(number);
    return key.isNull() ? QVariant(QMetaType(QMetaType::QString)) : QVariant(key);
}

// What a search looks in: number, payer and reference folded, apart.
QString SearchText(const Receipt& r)
{
    return Folding::Fold(r.Number + u'\x1f' + r.ReceivedFrom + u'\x1f' + r.Reference);
}

// The books this process has open, by file: a file that one of them holds
// is never opened outside SQLite, since closing any descriptor of it drops
// every lock the process holds on it, and SQLite's with them.
QMutex openBooksMutex;
QHash<QString, int> openBooks;
// The books open here that SQLite found whole, or that were made here: what
// this process writes to them afterwards SQLite keeps whole, so they are not
// read through again while they stay open.
QSet<QString> intactBooks;

QString BookKey(const QString& path)
{
    const QFileInfo info(path);
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return (folder.isEmpty() ? info.absolutePath() : folder) + u'/' + info.fileName();
}
#undef RECIBO_NUMBER_ORDER_3
#undef RECIBO_NUMBER_ORDER_2
#undef RECIBO_NUMBER_ORDER_1
#undef RECIBO_DIGITS_ONLY

QString OrderColumn(ReceiptOrder::Key key)
{
    switch (key) {
    case ReceiptOrder::Number: return ColumnOf(&Receipt::Number);
    case ReceiptOrder::Payer: return ColumnOf(&Receipt::ReceivedFrom);
    case ReceiptOrder::Reference: return ColumnOf(&Receipt::Reference);
    case ReceiptOrder::Value: return QStringLiteral("value_centavos");
    case ReceiptOrder::Status: return QStringLiteral("CASE WHEN voided_at IS NULL THEN 0 ELSE 1 END");
    case ReceiptOrder::IssuedAt: break;
    }
    return QStringLiteral("issued_at");
}

// What a list is sorted by, most significant first; each term takes the
// list's direction.
QStringList OrderTerms(ReceiptOrder::Key key)
{
    if (key != ReceiptOrder::Number)
        return {OrderColumn(key)};
    QStringList terms;
    for (const char* term : NumberOrder)
        terms << QString::fromLatin1(term);
    return terms;
}

// A search text found literally: LIKE's wildcards and its escape are escaped.
QString LikePattern(const QString& text)
{
    QString escaped;
    for (const QChar c : text) {
        if (c == u'\\' || c == u'%' || c == u'_')
            escaped += u'\\';
        escaped += c;
    }
    return u'%' + escaped + u'%';
}

QString CsvField(const QString& text)
{
    if (!text.contains(u';') && !text.contains(u'"') && !text.contains(u'\n') && !text.contains(u'\r'))
        return text;
    QString quoted = text;
    quoted.replace(u'"', QStringLiteral("\"\""));
    return u'"' + quoted + u'"';
}

QAtomicInt connections;

// How many of the latest receipts the completion lists come from.
constexpr int KnownTextsFrom = 10000;

} // namespace

struct ReceiptStore::Private
{
    QString path;
    QString connection;
    QString bookKey;
    QSqlDatabase db;
    bool readOnly = false;
    QString readOnlyReason;
    bool checked = false;
    mutable std::optional<QSqlQuery> activeByKey;
    // The numbers of the batch in temp.staged_receipts, when there is one.
    std::optional<std::vector<QString>> staged;
    // The staging's insert, prepared once for all the rows, and whether its
    // transaction is open: rows come a few at a time.
    std::optional<QSqlQuery> stageInsert;
    bool stageOpen = false;
    QDateTime stagedAt;

    void Unstage()
    {
        if (stageOpen)
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
        stageOpen = false;
        stageInsert.reset();
        staged.reset();
        QSqlQuery(db).exec(QStringLiteral("DROP TABLE IF EXISTS temp.staged_receipts"));
    }

    // An empty staging table, its insert prepared.
    void BeginStaging()
    {
        Unstage();
        const QString what = QStringLiteral("os recibos não puderam ser preparados para o livro");
        // The book's columns, its key the row of the batch.
        QStringList columns = Columns.mid(1);
        columns << QStringLiteral("number_key") << QStringLiteral("search_text");
        Exec(QStringLiteral("CREATE TEMPORARY TABLE staged_receipts (id INTEGER PRIMARY KEY, ") +
                 columns.join(QStringLiteral(", ")) + u')',
             what);
        // Rows are only appended there and read once in order: a small
        // cache of its pages does, rather than megabytes of a big batch.
        Exec(QStringLiteral("PRAGMA temp.cache_size = -256"), what);
        stageInsert = PrepareInsert(QStringLiteral("temp.staged_receipts"), true);
        staged.emplace();
        stagedAt = QDateTime::currentDateTimeUtc();
    }

    // The next row of the batch staged, with the number it carries. Only
    // this connection's temporary database is written: the book's lock is
    // not taken.
    void StageRow(const Receipt& receipt)
    {
        const QString what = QStringLiteral("os recibos não puderam ser preparados para o livro");
        if (!stageOpen) {
            Exec(QStringLiteral("BEGIN"), what);
            stageOpen = true;
        }
        stageInsert->bindValue(IdValue, qint64(staged->size()));
        Insert(*stageInsert, receipt, stagedAt);
        staged->push_back(receipt.Number);
        if (staged->size() % 256 == 0)
            EndStagingTransaction();
    }

    void EndStagingTransaction()
    {
        if (!stageOpen)
            return;
        stageOpen = false;
        Exec(QStringLiteral("COMMIT"), QStringLiteral("os recibos não puderam ser preparados para o livro"));
    }

    // Why SQLite failed, in the user's words, for the failures a user can mend.
    QString Reason(const QSqlError& error) const
    {
        bool known = false;
        const int code = error.nativeErrorCode().toInt(&known) & 0xff; // extended codes keep the primary one below
        if (!known)
            return {};
        switch (code) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return QStringLiteral("outro programa está gravando no livro e não o liberou a tempo");
        case SQLITE_READONLY: return QStringLiteral("o arquivo ou a sua pasta não permite gravação");
        case SQLITE_IOERR:
            // On a full disk SQLite cannot even open the book: it finds no
            // room for the memory it shares beside it.
            if (const QStorageInfo disk(QFileInfo(path).absolutePath());
                disk.isValid() && disk.bytesAvailable() < qint64(64) * 1024)
                return QStringLiteral("o disco está cheio");
            return QStringLiteral("erro de leitura ou gravação no disco");
        case SQLITE_CORRUPT: return QStringLiteral("o arquivo está danificado");
        case SQLITE_FULL: return QStringLiteral("o disco está cheio");
        case SQLITE_NOTADB: return QStringLiteral("o arquivo não é um banco de dados SQLite");
        default: return {};
        }
    }

    // "O livro de recibos <path> ..." followed by what failed and why, in the
    // user's words when they are known, else the driver's.
    EBookError Error(const QString& what, const QSqlError& error = {}) const
    {
        QString message = QStringLiteral("Livro de recibos %1: %2").arg(QDir::toNativeSeparators(path), what);
        const QString reason = Reason(error);
        const QString detail = !reason.isEmpty()                ? reason
                               : error.databaseText().isEmpty() ? error.driverText()
                                                                : error.databaseText();
        if (!detail.isEmpty())
            message += QStringLiteral(" (") + detail + u')';
        return EBookError(message);
    }

    QSqlQuery Prepare(const QString& sql) const
    {
        QSqlQuery query(db);
        query.setForwardOnly(true);
        if (!query.prepare(sql))
            throw Error(QStringLiteral("a consulta não pôde ser preparada"), query.lastError());
        return query;
    }

    void Exec(QSqlQuery& query, const QString& what) const
    {
        if (!query.exec())
            throw Error(what, query.lastError());
    }

    void Exec(const QString& sql, const QString& what) const
    {
        QSqlQuery query(db);
        if (!query.exec(sql))
            throw Error(what, query.lastError());
    }

    void RequireWritable() const
    {
        if (readOnly)
            throw EBookError(readOnlyReason);
    }

    // Runs body inside one transaction; anything thrown rolls it back.
    // Taken at once: whatever the transaction reads to decide (a number
    // free) stays true until it commits.
    template <typename Body> void Write(const QString& what, Body&& body)
    {
        RequireWritable();
        {
            QSqlQuery begin(db);
            if (!begin.exec(QStringLiteral("BEGIN IMMEDIATE")))
                throw Error(what, begin.lastError());
        }
        try {
            body();
        } catch (...) {
            db.rollback();
            throw;
        }
        // A query of its own, not db.commit(): its error keeps SQLite's code
        // (a full disk shows only here).
        QSqlQuery commit(db);
        if (!commit.exec(QStringLiteral("COMMIT"))) {
            const QSqlError error = commit.lastError();
            commit.finish();
            db.rollback();
            throw Error(what, error);
        }
    }

    QString Where(const ReceiptFilter& filter, QVariantList& values) const
    {
        QStringList conditions;
        if (!filter.text.isEmpty()) {
            conditions << QStringLiteral("search_text LIKE ? ESCAPE '\\'");
            values << LikePattern(Folding::Fold(filter.text));
        }
        if (filter.from) {
            conditions << QStringLiteral("issued_at >= ?");
            values << TimeText(filter.from->startOfDay());
        }
        if (filter.to) {
            conditions << QStringLiteral("issued_at < ?");
            values << TimeText(filter.to->addDays(1).startOfDay());
        }
        return conditions.isEmpty() ? QString() : QStringLiteral(" WHERE ") + conditions.join(QStringLiteral(" AND "));
    }

    static StoredReceipt FromRecord(const QSqlQuery& query)
    {
        StoredReceipt stored;
        stored.id = query.value(0).toLongLong();
        Receipt& r = stored.receipt;
        for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
            r.*ReceiptFields[field].member = query.value(TextAt[field]).toString();
        if (!query.value(CentavosAt).isNull())
            r.ValueCentavos = query.value(CentavosAt).toLongLong();
        r.IssuedAt = TimeFrom(query.value(IssuedAtAt));
        stored.reprints = query.value(ReprintsAt).toInt();
        stored.voidedAt = TimeFrom(query.value(VoidedAtAt));
        stored.voidReason = query.value(VoidReasonAt).toString();
        return stored;
    }

    std::vector<StoredReceipt> Select(const QString& tail, const QVariantList& values) const
    {
        QSqlQuery query =
            Prepare(QStringLiteral("SELECT ") + SelectedColumns() + QStringLiteral(" FROM receipts") + tail);
        for (const QVariant& value : values)
            query.addBindValue(value);
        Exec(query, QStringLiteral("os recibos não puderam ser lidos"));
        std::vector<StoredReceipt> found;
        while (query.next())
            found.push_back(FromRecord(query));
        if (query.lastError().isValid())
            throw Error(QStringLiteral("os recibos não puderam ser lidos"), query.lastError());
        return found;
    }

    // Into the book, or into a batch's staging table with the row's id too.
    QSqlQuery PrepareInsert(const QString& table = QStringLiteral("receipts"), bool withId = false) const
    {
        // The texts in the fields' order, then the book's own columns, then
        // the row's id; Insert binds them in this order.
        QStringList columns;
        for (const ReceiptField& field : ReceiptFields)
            columns << QString::fromLatin1(field.bookColumn);
        columns << QStringLiteral("value_centavos") << QStringLiteral("issued_at") << QStringLiteral("number_key")
                << QStringLiteral("search_text") << QStringLiteral("reprints");
        QStringList values(columns.size() - 1, QStringLiteral("?"));
        values << QStringLiteral("0");
        if (withId) {
            columns << QStringLiteral("id");
            values << QStringLiteral("?");
        }
        return Prepare(QStringLiteral("INSERT INTO ") + table + QStringLiteral(" (") +
                       columns.join(QStringLiteral(", ")) + QStringLiteral(") VALUES (") +
                       values.join(QStringLiteral(", ")) + u')');
    }

    // Where Insert binds what the book adds, after the texts; a batch's
    // staging binds the row's id after them.
    static constexpr int CentavosValue = int(ReceiptFields.size());
    static constexpr int IdValue = CentavosValue + 4;

    // Inserts the receipt; a number taken is thrown, saying by whom.
    void Insert(QSqlQuery& insert, const Receipt& r, const QDateTime& now) const
    {
        for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
            insert.bindValue(int(field), NotNull(r.*ReceiptFields[field].member));
        insert.bindValue(CentavosValue,
                         r.ValueCentavos ? QVariant(*r.ValueCentavos) : QVariant(QMetaType(QMetaType::LongLong)));
        insert.bindValue(CentavosValue + 1, TimeText(r.IssuedAt.isValid() ? r.IssuedAt : now));
        insert.bindValue(CentavosValue + 2, KeyValue(r.Number));
        insert.bindValue(CentavosValue + 3, SearchText(r));
        if (insert.exec())
            return;
        const QSqlError error = insert.lastError();
        // The index found the number taken after all: say by whom.
        if (const auto taken = ActiveWithKey(Numbering::Key(r.Number)))
            throw NumberTaken(r.Number, *taken);
        throw Error(QStringLiteral("o recibo não pôde ser gravado"), error);
    }

    // The receipt that is not voided and carries the number key, the latest if several.
    std::optional<StoredReceipt> ActiveWithKey(const QString& key) const
    {
        if (key.isNull())
            return std::nullopt;
        // Asked once for every row of a batch: prepared once.
        if (!activeByKey)
            activeByKey = Prepare(QStringLiteral("SELECT ") + SelectedColumns() +
                                  QStringLiteral(" FROM receipts WHERE number_key = ? AND voided_at IS NULL ORDER BY "
                                                 "issued_at DESC, id DESC LIMIT 1"));
        QSqlQuery& query = *activeByKey;
        query.bindValue(0, key);
        Exec(query, QStringLiteral("os recibos não puderam ser lidos"));
        std::optional<StoredReceipt> found;
        if (query.next())
            found = FromRecord(query);
        query.finish();
        return found;
    }

    EBookError NumberTaken(const QString& number, const StoredReceipt& taken) const
    {
        QString message = QStringLiteral("o recibo não pôde ser gravado: o Nº %1 já é o do recibo emitido em %2")
                              .arg(number, taken.receipt.IssuedAt.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")));
        if (!taken.receipt.ReceivedFrom.isEmpty())
            message += QStringLiteral(" para ") + taken.receipt.ReceivedFrom;
        return Error(message);
    }

    // The step to version 3 fills the new columns of the rows already there.
    void FillDerivedColumns()
    {
        const QString what = QStringLiteral("o livro não pôde ser preparado");
        QSqlQuery rows = Prepare(
            QStringLiteral("SELECT id, %1, %2, %3 FROM receipts")
                .arg(ColumnOf(&Receipt::Number), ColumnOf(&Receipt::ReceivedFrom), ColumnOf(&Receipt::Reference)));
        Exec(rows, what);
        QSqlQuery update = Prepare(QStringLiteral("UPDATE receipts SET number_key = ?, search_text = ? WHERE id = ?"));
        while (rows.next()) {
            Receipt r;
            r.Number = rows.value(1).toString();
            r.ReceivedFrom = rows.value(2).toString();
            r.Reference = rows.value(3).toString();
            update.bindValue(0, KeyValue(r.Number));
            update.bindValue(1, SearchText(r));
            update.bindValue(2, rows.value(0));
            Exec(update, what);
        }
    }

    bool HasActiveNumberIndex() const
    {
        QSqlQuery query =
            Prepare(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name = ?"));
        query.addBindValue(ActiveNumberIndex);
        Exec(query, QStringLiteral("o livro não pôde ser lido"));
        return query.next() && query.value(0).toInt() > 0;
    }

    std::vector<DuplicateNumber> Duplicates() const
    {
        QSqlQuery query = Prepare(QStringLiteral(
            "SELECT MIN(number), COUNT(*) FROM receipts WHERE voided_at IS NULL AND number_key IS NOT NULL "
            "GROUP BY number_key HAVING COUNT(*) > 1 ORDER BY MIN(number)"));
        Exec(query, QStringLiteral("os números repetidos não puderam ser lidos"));
        std::vector<DuplicateNumber> found;
        while (query.next())
            found.push_back({query.value(0).toString(), query.value(1).toInt()});
        return found;
    }

    // The index once no number is repeated; until then one that allows the
    // pairs, so that numbers are still looked up at once. Inside a write
    // transaction.
    void AddActiveNumberIndexIfFree()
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

    void Open(const QString& options)
    {
        db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        if (!db.isValid())
            throw Error(QStringLiteral("o Qt não tem o driver SQLite (QSQLITE); instale libqt6sql6-sqlite"));
        db.setDatabaseName(path);
        db.setConnectOptions(options);
        if (!db.open())
            throw Error(QStringLiteral("o arquivo não pôde ser aberto"), db.lastError());
    }

    void CloseConnection()
    {
        activeByKey.reset();
        if (db.isValid())
            db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase(connection);
    }

    void Close()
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

    int UserVersion() const
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("PRAGMA user_version")) || !query.next()) {
            // Reading a book shared by several programs writes beside it.
            const QFileInfo file(path);
            if (!QFileInfo(file.absolutePath()).isWritable() || (file.exists() && !file.isWritable()))
                throw Error(QStringLiteral("o livro não pode ser gravado: a pasta %1 ou o arquivo não permite "
                                           "gravação")
                                .arg(QDir::toNativeSeparators(file.absolutePath())),
                            query.lastError());
            throw Error(QStringLiteral("não é um livro de recibos legível"), query.lastError());
        }
        return query.value(0).toInt();
    }

    bool HasTables() const
    {
        QSqlQuery query(db);
        if (!query.exec(QStringLiteral("SELECT COUNT(*) FROM sqlite_master")) || !query.next())
            throw Error(QStringLiteral("não é um livro de recibos legível"), query.lastError());
        return query.value(0).toInt() > 0;
    }

    // Brings the book to this program's schema. Several programs may open a
    // new book at once: each step takes the write lock first and looks at
    // the version again under it, so that only one of them makes the step.
    void Migrate()
    {
        const QString what = QStringLiteral("o livro não pôde ser preparado");
        for (;;) {
            Exec(QStringLiteral("BEGIN IMMEDIATE"), what);
            try {
                const int version = UserVersion();
                if (version >= SchemaVersion) {
                    Exec(QStringLiteral("COMMIT"), what);
                    return;
                }
                if (version == 0 && HasTables())
                    throw Error(
                        QStringLiteral("o arquivo é um banco de dados de outro programa, não um livro de recibos"));
                for (const char* statement : Migrations[static_cast<std::size_t>(version)])
                    if (statement)
                        Exec(QString::fromLatin1(statement), what);
                if (version == 2)
                    FillDerivedColumns();
                Exec(QStringLiteral("PRAGMA user_version = %1").arg(version + 1), what);
                Exec(QStringLiteral("COMMIT"), what);
            } catch (...) {
                QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
                throw;
            }
        }
    }
};

QString ReceiptStore::DefaultPath()
{
    // Named here rather than by the application's names, which the window
    // sets for its settings and a batch does not.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/recibo/recibos.sqlite");
}

QStringList ReceiptStore::ColumnNames()
{
    return Columns;
}

ReceiptStore::ReceiptStore(const QString& path) : d(new Private)
{
    d->path = QFileInfo(path).absoluteFilePath();
    d->connection = QStringLiteral("recibo-book-%1").arg(connections.fetchAndAddRelaxed(1));
    try {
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

        const QString busy = QStringLiteral("QSQLITE_BUSY_TIMEOUT=5000");
        d->Open(busy);
        // The version and the tables as of one moment, though another
        // program may be making the book right now.
        if (!d->db.transaction())
            throw d->Error(QStringLiteral("não é um livro de recibos legível"), d->db.lastError());
        int version = 0;
        bool foreign = false;
        try {
            version = d->UserVersion();
            foreign = version == 0 && d->HasTables();
        } catch (...) {
            d->db.rollback();
            throw;
        }
        d->db.commit();
        if (version > SchemaVersion) {
            // A newer program's book: read what this one knows, change nothing.
            d->CloseConnection();
            d->Open(busy + QStringLiteral(";QSQLITE_OPEN_READONLY"));
            d->readOnly = true;
            d->readOnlyReason =
                QStringLiteral("O livro de recibos %1 foi gravado por uma versão mais nova do programa (esquema %2; "
                               "este programa conhece até o %3). Ele está aberto só para leitura.")
                    .arg(QDir::toNativeSeparators(d->path))
                    .arg(version)
                    .arg(SchemaVersion);
            return;
        }
        if (foreign)
            throw d->Error(QStringLiteral("o arquivo é um banco de dados de outro programa, não um livro de recibos"));

        // Several copies of the program may share the book; a row survives
        // the program being killed right after its commit.
        // Switching to WAL needs the file to itself, and SQLite does not wait
        // for that: while another program opens the same new book at this
        // moment, the switch is tried again until the busy timeout.
        QSqlQuery journal(d->db);
        QDeadlineTimer deadline(5000);
        while (!journal.exec(QStringLiteral("PRAGMA journal_mode = WAL")) || !journal.next()) {
            if (deadline.hasExpired())
                throw d->Error(QStringLiteral("o livro não pôde ser aberto para gravação"), journal.lastError());
            QThread::msleep(10);
        }
        if (journal.value(0).toString().compare(QStringLiteral("wal"), Qt::CaseInsensitive) != 0)
            throw d->Error(QStringLiteral("o livro não pôde ser aberto para gravação"));
        journal.finish();
        d->Exec(QStringLiteral("PRAGMA synchronous = FULL"), QStringLiteral("o livro não pôde ser aberto"));
        d->Migrate();
        if (!d->HasActiveNumberIndex())
            d->Write(QStringLiteral("o livro não pôde ser preparado"), [&] { d->AddActiveNumberIndexIfFree(); });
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
    if (!d->db.transaction())
        throw d->Error(what, d->db.lastError());
    // A write that changes no row still takes the write lock.
    QSqlQuery probe(d->db);
    const bool ok = probe.exec(QStringLiteral("UPDATE receipts SET reprints = reprints WHERE id < 0"));
    const QSqlError error = probe.lastError();
    probe.finish();
    d->db.rollback();
    if (!ok)
        throw d->Error(what, error);
}

void ReceiptStore::CheckIntact()
{
    // Once is enough: what this process writes afterwards SQLite keeps whole.
    if (d->checked)
        return;
    {
        const QMutexLocker lock(&openBooksMutex);
        if (intactBooks.contains(d->bookKey)) {
            d->checked = true;
            return;
        }
    }
    const QString what = QStringLiteral("o arquivo está danificado; restaure a última cópia de segurança");
    QSqlQuery check(d->db);
    check.setForwardOnly(true);
    if (!check.exec(QStringLiteral("PRAGMA quick_check(1)")) || !check.next())
        throw d->Error(what);
    QString found = check.value(0).toString();
    if (found != QStringLiteral("ok")) {
        // SQLite's first finding, on the message's one line.
        found.remove(QStringLiteral("*** in database main ***"));
        throw d->Error(what + QStringLiteral(" (SQLite: ") + found.simplified() + u')');
    }
    d->checked = true;
    const QMutexLocker lock(&openBooksMutex);
    intactBooks.insert(d->bookKey);
}

qint64 ReceiptStore::Record(const Receipt& receipt)
{
    const IssueResult result = IssueOne(receipt);
    if (result.takenBy)
        throw d->NumberTaken(receipt.Number, *result.takenBy);
    return result.id;
}

IssueResult ReceiptStore::IssueOne(const Receipt& receipt, const std::function<void()>& whileHeld)
{
    IssueResult result;
    const QString what = QStringLiteral("o recibo não pôde ser gravado");
    d->Write(what, [&] {
        if (auto taken = d->ActiveWithKey(Numbering::Key(receipt.Number))) {
            result.takenBy = std::move(taken);
            result.nextFree = Numbering::Next(LargestNumericNumber());
            return;
        }
        QSqlQuery insert = d->PrepareInsert();
        d->Insert(insert, receipt, QDateTime::currentDateTimeUtc());
        result.id = insert.lastInsertId().toLongLong();
        if (whileHeld)
            whileHeld();
    });
    return result;
}

void ReceiptStore::RecordAll(const std::vector<Receipt>& receipts, const std::function<void()>& beforeCommit)
{
    std::vector<QString> numbers;
    numbers.reserve(receipts.size());
    for (const Receipt& receipt : receipts)
        numbers.push_back(receipt.Number);
    RecordBatch(
        numbers,
        [&] {
            return [&, next = std::size_t(0)](Receipt& receipt) mutable {
                if (next == receipts.size())
                    return false;
                receipt = receipts[next++];
                return true;
            };
        },
        [&](const std::vector<TakenNumber>& taken, std::optional<qint64>) {
            throw d->NumberTaken(numbers[taken.front().index], taken.front().takenBy);
        },
        beforeCommit);
}

void ReceiptStore::Stage(const std::vector<QString>& numbers, const std::function<ReceiptFeed()>& feed)
{
    d->RequireWritable();
    try {
        d->BeginStaging();
        const ReceiptFeed next = feed();
        for (Receipt receipt; d->staged->size() < numbers.size() && next(receipt);) {
            receipt.Number = numbers[d->staged->size()];
            d->StageRow(receipt);
        }
        d->EndStagingTransaction();
    } catch (...) {
        d->Unstage();
        throw;
    }
}

void ReceiptStore::StageNext(const Receipt& receipt)
{
    d->RequireWritable();
    try {
        if (!d->staged)
            d->BeginStaging();
        d->StageRow(receipt);
    } catch (...) {
        d->Unstage();
        throw;
    }
}

qint64 ReceiptStore::RecordBatch(std::vector<QString>& numbers, const std::function<ReceiptFeed()>& feed,
                                 const Renumber& renumber, const std::function<void()>& beforeCommit,
                                 const std::optional<PendingOutput>& pending)
{
    try {
        d->EndStagingTransaction();
    } catch (...) {
        d->Unstage();
        throw;
    }
    if (!d->staged || d->staged->size() != numbers.size())
        Stage(numbers, feed);
    // The rows staged with numbers other than these get these.
    const auto restage = [&] {
        QSqlQuery update = d->Prepare(
            QStringLiteral("UPDATE temp.staged_receipts SET number = ?, number_key = ?, search_text = ? WHERE id = ?"));
        QSqlQuery read = d->Prepare(QStringLiteral("SELECT %1, %2 FROM temp.staged_receipts WHERE id = ?")
                                        .arg(ColumnOf(&Receipt::ReceivedFrom), ColumnOf(&Receipt::Reference)));
        for (std::size_t i = 0; i < numbers.size(); ++i) {
            if ((*d->staged)[i] == numbers[i])
                continue;
            read.bindValue(0, qint64(i));
            d->Exec(read, QStringLiteral("os recibos não puderam ser lidos"));
            Receipt r;
            r.Number = numbers[i];
            if (read.next()) {
                r.ReceivedFrom = read.value(0).toString();
                r.Reference = read.value(1).toString();
            }
            read.finish();
            update.bindValue(0, r.Number);
            update.bindValue(1, KeyValue(r.Number));
            update.bindValue(2, SearchText(r));
            update.bindValue(3, qint64(i));
            d->Exec(update, QStringLiteral("os recibos não puderam ser gravados"));
            (*d->staged)[i] = numbers[i];
        }
    };
    qint64 mark = 0;
    const QString what = QStringLiteral("os recibos não puderam ser gravados");
    // Once the rows are in: the note of the output, and what runs before the commit.
    const auto finish = [&] {
        if (pending) {
            QSqlQuery note = d->Prepare(QStringLiteral("INSERT INTO pending_outputs (partial, target) VALUES (?, ?)"));
            note.addBindValue(pending->partial);
            note.addBindValue(pending->target);
            d->Exec(note, what);
            mark = note.lastInsertId().toLongLong();
        }
        if (beforeCommit)
            beforeCommit();
    };
    try {
        d->Write(what, [&] {
            QStringList columns = Columns.mid(1);
            columns << QStringLiteral("number_key") << QStringLiteral("search_text");
            const QString list = columns.join(QStringLiteral(", "));
            const QString insert = QStringLiteral("INSERT INTO main.receipts (") + list + QStringLiteral(") SELECT ") +
                                   list + QStringLiteral(" FROM temp.staged_receipts ORDER BY id");
            // Most batches take numbers nobody took: where the book's index
            // forbids a number twice, the insert itself finds a clash, which
            // undoes it, and only then are the clashes looked for.
            if (d->HasActiveNumberIndex()) {
                QSqlQuery first(d->db);
                if (first.exec(insert)) {
                    finish();
                    return;
                }
                bool known = false;
                if ((first.lastError().nativeErrorCode().toInt(&known) & 0xff) != SQLITE_CONSTRAINT || !known)
                    throw d->Error(what, first.lastError());
            }
            // The staged rows whose numbers receipts that are not voided
            // carry, read under the lock in one statement.
            QSqlQuery clash = d->Prepare(QStringLiteral(
                "SELECT s.id, MAX(r.id) FROM temp.staged_receipts AS s JOIN main.receipts AS r ON r.number_key = "
                "s.number_key AND r.voided_at IS NULL GROUP BY s.id ORDER BY s.id"));
            for (;;) {
                d->Exec(clash, QStringLiteral("os números não puderam ser lidos"));
                std::vector<std::pair<qint64, qint64>> found;
                while (clash.next())
                    found.emplace_back(clash.value(0).toLongLong(), clash.value(1).toLongLong());
                clash.finish();
                if (found.empty())
                    break;
                std::vector<TakenNumber> taken;
                for (const auto& [row, id] : found)
                    if (auto stored = Find(id))
                        taken.push_back({std::size_t(row), *stored});
                renumber(taken, LargestNumericNumber());
                restage();
            }
            // Numbers the batch repeats itself ("42" and "042") the index refuses here.
            d->Exec(insert, what);
            finish();
        });
    } catch (...) {
        d->Unstage();
        throw;
    }
    // The staged rows are left to go with the connection, or with the next
    // batch's staging: dropping a big table costs as much as writing it.
    d->staged.reset();
    d->stageInsert.reset();
    return mark;
}

void ReceiptStore::Settled(qint64 mark)
{
    d->Write(QStringLiteral("o livro não pôde ser gravado"), [&] {
        QSqlQuery forget = d->Prepare(QStringLiteral("DELETE FROM pending_outputs WHERE id = ?"));
        forget.addBindValue(mark);
        d->Exec(forget, QStringLiteral("o livro não pôde ser gravado"));
    });
}

void ReceiptStore::SettlePending()
{
    if (d->readOnly)
        return;
    const QString what = QStringLiteral("o livro não pôde terminar a gravação anterior");
    const auto any = [&] {
        QSqlQuery count = d->Prepare(QStringLiteral("SELECT COUNT(*) FROM pending_outputs"));
        d->Exec(count, what);
        return count.next() && count.value(0).toLongLong() > 0;
    };
    if (!any())
        return;
    d->Write(what, [&] {
        QSqlQuery rows = d->Prepare(QStringLiteral("SELECT id, partial, target FROM pending_outputs"));
        d->Exec(rows, what);
        std::vector<qint64> settled;
        while (rows.next()) {
            const QString partial = rows.value(1).toString();
            const QString target = rows.value(2).toString();
            const QFileInfo partialInfo(partial);
            const QFileInfo targetInfo(target);
            // Only the batch's own kind of file beside its target is moved:
            // never a name the book alone would choose.
            const bool beside = partialInfo.absolutePath() == targetInfo.absolutePath() &&
                                partialInfo.fileName().startsWith(u'.' + targetInfo.fileName() + u'.');
            const QByteArray partialName = QFile::encodeName(partial);
            const int fd = open(partialName.constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
            if (fd >= 0) {
                // The program that wrote it holds it until it is in place:
                // still running, it does the rest itself.
                if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
                    close(fd);
                    continue;
                }
                if (beside)
                    std::rename(partialName.constData(), QFile::encodeName(target).constData());
                close(fd);
            }
            settled.push_back(rows.value(0).toLongLong());
        }
        rows.finish();
        QSqlQuery forget = d->Prepare(QStringLiteral("DELETE FROM pending_outputs WHERE id = ?"));
        for (const qint64 id : settled) {
            forget.bindValue(0, id);
            d->Exec(forget, what);
        }
    });
}

void ReceiptStore::CountReprint(qint64 id)
{
    const QString what = QStringLiteral("a 2ª via não pôde ser registrada");
    d->Write(what, [&] {
        QSqlQuery update = d->Prepare(QStringLiteral("UPDATE receipts SET reprints = reprints + 1 WHERE id = ?"));
        update.addBindValue(id);
        d->Exec(update, what);
        if (update.numRowsAffected() != 1)
            throw d->Error(QStringLiteral("o recibo %1 não está no livro").arg(id));
    });
}

void ReceiptStore::Void(qint64 id, const QString& reason)
{
    const QString what = QStringLiteral("o recibo não pôde ser cancelado");
    d->Write(what, [&] {
        QSqlQuery update = d->Prepare(
            QStringLiteral("UPDATE receipts SET voided_at = ?, void_reason = ? WHERE id = ? AND voided_at IS NULL"));
        update.addBindValue(TimeText(QDateTime::currentDateTimeUtc()));
        update.addBindValue(reason);
        update.addBindValue(id);
        d->Exec(update, what);
        if (update.numRowsAffected() != 1)
            throw d->Error(QStringLiteral("o recibo %1 não está no livro ou já foi cancelado").arg(id));
        // Voiding the last of a pair frees the book to forbid them.
        d->AddActiveNumberIndexIfFree();
    });
}

std::optional<StoredReceipt> ReceiptStore::ActiveWithNumber(const QString& number)
{
    return d->ActiveWithKey(Numbering::Key(number));
}

void ReceiptStore::ReadTogether(const std::function<void()>& body)
{
    if (!d->db.transaction())
        throw d->Error(QStringLiteral("o livro não pôde ser lido"), d->db.lastError());
    try {
        body();
    } catch (...) {
        d->db.rollback();
        throw;
    }
    d->db.commit();
}

QSet<QString> ReceiptStore::ActiveNumberKeys()
{
    QSqlQuery query = d->Prepare(
        QStringLiteral("SELECT number_key FROM receipts WHERE voided_at IS NULL AND number_key IS NOT NULL"));
    d->Exec(query, QStringLiteral("os números não puderam ser lidos"));
    QSet<QString> keys;
    while (query.next())
        keys.insert(query.value(0).toString());
    return keys;
}

QString ReceiptStore::ProposeNextNumber()
{
    return Numbering::Next(LargestNumericNumber());
}

std::vector<DuplicateNumber> ReceiptStore::Duplicates()
{
    return d->Duplicates();
}

std::optional<StoredReceipt> ReceiptStore::Find(qint64 id)
{
    std::vector<StoredReceipt> found = d->Select(QStringLiteral(" WHERE id = ?"), {id});
    if (found.empty())
        return std::nullopt;
    return found.front();
}

std::optional<qint64> ReceiptStore::LargestNumericNumber()
{
    // Keys that begin with a digit, longest first (a key has no leading
    // zeros): once they get shorter than the largest found so far, none can
    // be larger. Which ones are digits only is decided here rather than in
    // SQL, whose ways of saying so differ from one database to another.
    QSqlQuery query = d->Prepare(
        QStringLiteral("SELECT number_key FROM receipts WHERE number_key >= '0' AND number_key < ':' ORDER BY "
                       "LENGTH(number_key) DESC, number_key DESC"));
    d->Exec(query, QStringLiteral("os números não puderam ser lidos"));
    std::optional<qint64> largest;
    while (query.next()) {
        const QString key = query.value(0).toString();
        if (largest && key.size() < QString::number(*largest).size())
            break;
        if (const std::optional<qint64> value = Numbering::Value(key); value && (!largest || *value > *largest))
            largest = value;
    }
    return largest;
}

QStringList ReceiptStore::KnownTexts(const QString& column, int limit)
{
    // Column names never come from outside: only these reach the SQL text.
    if (!CompletedColumns.contains(column))
        throw d->Error(QStringLiteral("a coluna \"%1\" não tem textos conhecidos").arg(column));
    // From the latest receipts only, which the issued_at index reaches at
    // once: a big book is not read whole for a completion list.
    QSqlQuery query = d->Prepare(QStringLiteral("SELECT %1, MAX(issued_at) AS latest FROM (SELECT %1, issued_at FROM "
                                                "receipts ORDER BY issued_at DESC LIMIT ?) AS recent WHERE %1 <> '' "
                                                "GROUP BY %1 ORDER BY latest DESC LIMIT ?")
                                     .arg(column));
    query.addBindValue(KnownTextsFrom);
    query.addBindValue(limit);
    d->Exec(query, QStringLiteral("os textos conhecidos não puderam ser lidos"));
    QStringList texts;
    while (query.next())
        texts << query.value(0).toString();
    return texts;
}

QString ReceiptStore::LastAddressOf(const QString& payer)
{
    QSqlQuery query = d->Prepare(
        QStringLiteral("SELECT payer_address FROM receipts WHERE payer = ? ORDER BY issued_at DESC, id DESC LIMIT 1"));
    query.addBindValue(payer);
    d->Exec(query, QStringLiteral("o endereço não pôde ser lido"));
    return query.next() ? query.value(0).toString() : QString();
}

std::vector<StoredReceipt> ReceiptStore::List(const ReceiptFilter& filter, const ReceiptOrder& order, qint64 offset,
                                              int limit)
{
    QVariantList values;
    QString tail = d->Where(filter, values);
    const QString direction = order.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    tail += QStringLiteral(" ORDER BY ");
    for (const QString& term : OrderTerms(order.key))
        tail += term + direction + QStringLiteral(", ");
    tail += QStringLiteral("id") + direction + QStringLiteral(" LIMIT ? OFFSET ?");
    values << limit << offset;
    return d->Select(tail, values);
}

ReceiptSummary ReceiptStore::Summarize(const ReceiptFilter& filter)
{
    QVariantList values;
    const QString where = d->Where(filter, values);
    QSqlQuery query = d->Prepare(
        QStringLiteral(
            "SELECT COUNT(*), SUM(CASE WHEN voided_at IS NULL THEN value_centavos ELSE 0 END), COUNT(voided_at) "
            "FROM receipts") +
        where);
    for (const QVariant& value : values)
        query.addBindValue(value);
    d->Exec(query, QStringLiteral("os recibos não puderam ser contados"));
    ReceiptSummary summary;
    if (query.next()) {
        summary.count = query.value(0).toLongLong();
        summary.totalCentavos = query.value(1).toLongLong();
        summary.voided = query.value(2).toLongLong();
    }
    return summary;
}

void ReceiptStore::ExportCsv(const QString& path, const ReceiptFilter& filter)
{
    ExportCsv(path, filter, ReceiptOrder{ReceiptOrder::IssuedAt, false});
}

void ReceiptStore::ExportCsv(const QString& path, const ReceiptFilter& filter, const ReceiptOrder& order)
{
    QSaveFile file(path);
    const QString where = QStringLiteral("%1: o arquivo não pôde ser gravado").arg(QDir::toNativeSeparators(path));
    // A pipe or a device would be replaced by a file of the same name.
    const QFileInfo target(path);
    if (target.exists() && !target.isFile() && !target.isDir())
        throw EBookError(where + QStringLiteral(" (não é um arquivo comum)"));
    // Nor is the book itself replaced by its own export.
    if (target.exists() && target.canonicalFilePath() == QFileInfo(d->path).canonicalFilePath())
        throw EBookError(where + QStringLiteral(" (é o próprio livro de recibos)"));
    // Unbuffered, so that a write that finds the disk full says so: a
    // buffered one fails only at the commit, which says nothing of why.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
    const auto writeAll = [&](const QByteArray& bytes) {
        // A short write is no error yet; the next one tells why it stopped.
        for (qint64 done = 0; done < bytes.size();) {
            const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
            if (written <= 0)
                throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
            done += written;
        }
    };

    // The batch's own columns, then what the book adds: an export is a
    // spreadsheet the batch reads back.
    QStringList header;
    for (const ReceiptField& field : ReceiptFields)
        header << QString::fromLatin1(field.csvColumn);
    for (const auto& [column, name] : BookColumns)
        header << QString::fromLatin1(name);
    QByteArray out("\xEF\xBB\xBF");
    out += header.join(u';').toUtf8() + "\r\n";
    constexpr int Batch = 2000;
    for (qint64 offset = 0;; offset += Batch) {
        const std::vector<StoredReceipt> rows = List(filter, order, offset, Batch);
        for (const StoredReceipt& row : rows) {
            const Receipt& r = row.receipt;
            QStringList fields;
            for (const ReceiptField& field : ReceiptFields)
                fields << ForSpreadsheet(r.*field.member);
            for (const auto& [column, name] : BookColumns)
                fields << BookField(row, column);
            QStringList quoted;
            for (const QString& field : fields)
                quoted << CsvField(field);
            out += quoted.join(u';').toUtf8() + "\r\n";
        }
        writeAll(out);
        out.clear();
        if (rows.size() < std::size_t(Batch))
            break;
    }
    if (!file.commit())
        throw EBookError(where + QStringLiteral(" (") + file.errorString() + u')');
}
