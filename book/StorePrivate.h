// The store's inside, shared by its files: the connection, the table's columns, the transaction helpers.
#pragma once

#include "book/BookEngine.h"
#include "book/ReceiptStore.h"
#include "book/ServerReach.h"
#include "book/SqliteInsert.h"
#include "bookaddress/BookAddress.h"
#include "record/Fields.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QVariant>

#include <array>
#include <memory>
#include <optional>
#include <vector>

namespace Store {

// Every column of the table in its order: the key, the receipt's texts
// where the book keeps them with the value in centavos after its text, and
// what the book adds.
extern const QStringList Columns;
// Where each field's column is in Columns, in the fields' order, and the book's own.
extern const std::array<int, ReceiptFields.size()> TextAt;
extern const int CentavosAt;
extern const int IssuedAtAt;
extern const int ReprintsAt;
extern const int VoidedAtAt;
extern const int VoidReasonAt;

// The book's column of one of the receipt's texts.
QString ColumnOf(QString Receipt::*member);

// Fixed width, so that texts sort and compare as the times do.
QString TimeText(const QDateTime& time);
QDateTime TimeFrom(const QVariant& text);

// The number's key as the book keeps it: NULL for a blank number.
QVariant KeyValue(const QString& number);

// What a search looks in: number, payer and reference folded, apart.
QString SearchText(const Receipt& r);

// The columns a batch's staging holds and copies into the book: all but the key.
QString StagedColumns();

} // namespace Store

struct ReceiptStore::Private
{
    const BookEngine* engine = &BookEngine::File();
    BookAddress address;
    QString password; // the server's, when given; never shown
    QString path;     // the file's
    QString connection;
    QString bookKey;
    QSqlDatabase db;
    bool readOnly = false;
    // The file or its folder does not let this program write: read only.
    bool cannotWrite = false;
    QString readOnlyReason;
    bool checked = false;
    // Whether the book has the engine's search index (a book too old for
    // it and not brought up to date, read-only, has not).
    bool searchIndexed = false;
    // Whether the book keeps its own count and total.
    bool totalsKept = false;
    // The last search text, the book's data version then, and the
    // receipts the index found for it (none when found in many).
    struct SearchPlan
    {
        QString text;
        qint64 version = 0;
        std::optional<QString> rows;
    };
    std::optional<SearchPlan> searchPlan;
    // A server's connection found lost: made again before the next statement
    // outside a transaction.
    mutable bool lost = false;
    bool inTransaction = false;
    mutable std::optional<QSqlQuery> activeByKey;
    // The numbers of the batch in the staging table, when there is one.
    std::optional<std::vector<QString>> staged;
    // The staging's insert, prepared once for all the rows, and whether its
    // transaction is open: rows come a few at a time.
    std::optional<QSqlQuery> stageInsert;    // a server's
    std::unique_ptr<SqliteInsert> fileStage; // a file's
    bool stageOpen = false;
    QDateTime stagedAt;
    QString stagedAtText; // as the book writes it, once for all the rows
    // A server's connection given up on when a statement waits too long.
    std::unique_ptr<ServerReach::Watchdog> watchdog;

    // A server's statement watched while it runs; nothing for a file.
    class Watched
    {
    public:
        explicit Watched(const Private& d);
        ~Watched();
        Watched(const Watched&) = delete;
        Watched& operator=(const Watched&) = delete;

    private:
        ServerReach::Watchdog* dog_ = nullptr;
    };

    // --- the connection (StoreConnection.cpp)

    // What names the book in a message: the file, or the server's database.
    QString Where() const;
    // Why the engine failed, in the user's words when they are known.
    QString Reason(const QSqlError& error) const;
    // Whether the server is out of reach: the connection lost, or refused.
    bool Lost(const QSqlError& error) const;
    // "Livro de recibos <where>: ..." followed by what failed and why; a
    // server out of reach is told as such.
    EBookError Error(const QString& what, const QSqlError& error = {}) const;

    void OpenFile(const QString& options, const QString& name = {});
    // A file this program may not write (a read-only folder, file or
    // disk), opened to be read as it is.
    void OpenFileToRead();
    void OpenServer();
    // Whether the file (its identity on the disk given) is read through
    // for damage now, and the note that it was.
    bool WholeCheckDue(const QString& file, bool& note);
    void NoteWholeCheck(const QString& file);
    void CloseConnection();
    // A connection found lost let go at once, its driver first, so that the
    // statements still held do not try to free themselves on the server.
    void Abandon() const;
    void Close();
    // A lost server connection made again, outside a transaction; throws
    // while the server is still away.
    void Ready();

    QSqlQuery Prepare(const QString& sql);
    void Exec(QSqlQuery& query, const QString& what) const;
    // The query's next row. A server's rows come one at a time as they
    // arrive: each wait for one is watched as the statement was, so that a
    // path gone silent in the middle of a list ends it instead of holding it.
    bool Next(QSqlQuery& query) const;
    void Exec(const QString& sql, const QString& what);
    void RequireWritable() const;
    void Begin(const QStringList& statements, const QString& what);
    void Rollback();

    // Runs body inside one transaction; anything thrown rolls it back.
    // Taken at once: whatever the transaction reads to decide (a number
    // free) stays true until it commits.
    template <typename Body> void Write(const QString& what, Body&& body)
    {
        RequireWritable();
        Begin(engine->beginWrite, what);
        try {
            body();
        } catch (...) {
            Rollback();
            throw;
        }
        Commit(what);
    }
    void Commit(const QString& what);

    // --- the schema (StoreSchema.cpp)

    int Version();
    QString Foreign() const;
    bool HasTables();
    bool HasActiveNumberIndex();
    bool HasIndex(const QString& name);
    void AddSpeedups();
    std::vector<DuplicateNumber> Duplicates();
    void FillDerivedColumns();
    void AddActiveNumberIndexIfFree();
    void Migrate();
    // Opens what the connection reaches as a book: the version read, a newer
    // book read-only, a foreign database refused, the schema brought up to date.
    void OpenBook();

    // --- reading (StoreReading.cpp)

    QString Filter(const ReceiptFilter& filter, QVariantList& values);
    // The condition that takes the receipts a search for the folded text
    // finds through the engine's search index; none where it goes along
    // the list's order instead.
    std::optional<QString> SearchByIndex(const QString& folded);
    static StoredReceipt FromRecord(const QSqlQuery& query);
    std::vector<StoredReceipt> Select(const QString& tail, const QVariantList& values);
    // " ORDER BY ..." for a list in that order.
    QString OrderBy(const ReceiptOrder& order) const;
    // Every filtered receipt in that order, one at a time as read, in one
    // read transaction.
    void Each(const ReceiptFilter& filter, const ReceiptOrder& order,
              const std::function<void(const StoredReceipt&)>& row);
    std::optional<StoredReceipt> ActiveWithKey(const QString& key);

    // --- writing (StoreWriting.cpp)

    // Into the book, or into a batch's staging table with the row's id too.
    QSqlQuery PrepareInsert(const QString& table = QStringLiteral("receipts"), bool withId = false);
    static QString InsertSql(const QString& table, bool withId);
    // Where Insert binds what the book adds, after the texts; a batch's
    // staging binds the row's id after them.
    static constexpr int CentavosValue = int(ReceiptFields.size());
    static constexpr int IdValue = CentavosValue + 4;
    // The values Insert binds, in their order, with the time issued as the
    // book writes it when the receipt has none.
    static std::vector<QVariant> InsertValues(const Receipt& r, const QString& now);
    // Inserts the receipt; a number taken is thrown, saying by whom.
    void Insert(QSqlQuery& insert, const Receipt& r, const QDateTime& now);
    EBookError NumberTaken(const QString& number, const StoredReceipt& taken) const;
    void Unstage();
    // An empty staging table, its insert prepared.
    void BeginStaging();
    // The next row of the batch staged, with the number it carries.
    void StageRow(const Receipt& receipt);
    void EndStagingTransaction();
    // Once many rows are in: the engine told, where it needs telling.
    void AfterManyRows(std::size_t rows);

    // --- importing (StoreImport.cpp)

    // Another book file's receipts, read from a connection of its own that cannot write.
    static std::vector<StoredReceipt> ReadBookFile(const QString& path);

    // --- pending outputs (StorePending.cpp)

    // The desk a server's note of a pending output belongs to.
    static QString Desk();
};
