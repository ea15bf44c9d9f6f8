// The receipt book: issued receipts in a SQLite file or a PostgreSQL database, and its errors.
#pragma once

#include "bookaddress/BookAddress.h"
#include "record/Exception.h"
#include "record/Receipt.h"

#include <QDate>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// A failure of the receipt book: the message says what failed and where, in
// Portuguese, ready for a message box or standard error.
class EBookError : public Exception
{
public:
    // What a caller may do something about: a server out of reach (try
    // again later; the store reconnects by itself), a password refused (ask
    // for another), numbers that receipts hold already (choose others).
    enum class Cause { Other, ServerGone, PasswordRefused, NumberTaken };

    explicit EBookError(QString message, Cause cause = Cause::Other) : Exception(std::move(message)), cause_(cause) {}

    Cause Why() const noexcept { return cause_; }

private:
    Cause cause_;
};

// Which receipts a list or an export takes; empty members take all.
struct ReceiptFilter
{
    QString text;              // found in number, payer or reference, accents and case aside
    std::optional<QDate> from; // local date issued, inclusive
    std::optional<QDate> to;   // local date issued, inclusive
};

// The order of a list: by one column, ascending or descending; ties by id.
struct ReceiptOrder
{
    enum Key { Number, IssuedAt, Payer, Reference, Value, Reprints, Status };
    Key key = IssuedAt;
    bool descending = true;
};

// How many receipts a filter takes, how many of them are voided, and the
// total of their non-voided values.
struct ReceiptSummary
{
    qint64 count = 0;
    qint64 totalCentavos = 0;
    qint64 voided = 0;
};

// A receipt as the book keeps it.
struct StoredReceipt
{
    qint64 id = 0;
    Receipt receipt;
    int reprints = 0;
    QDateTime voidedAt; // UTC; invalid while not voided
    QString voidReason;
};

// A number more than one receipt that is not voided carries: only books
// written by older versions hold them.
struct DuplicateNumber
{
    QString number;
    int count = 0;
};

// What issuing one receipt came to: its id, or the receipt that holds its
// number already and the number that is free instead.
struct IssueResult
{
    qint64 id = 0; // 0 when nothing was written
    std::optional<StoredReceipt> takenBy;
    QString nextFree;
};

// A receipt of a batch whose number another receipt that is not voided holds.
struct TakenNumber
{
    std::size_t index = 0; // in the batch
    StoredReceipt takenBy;
};

// A file put in place once the book has recorded what it holds: the book
// keeps both names until then, so that whoever opens it next finishes the
// job of a program killed in between.
struct PendingOutput
{
    QString partial; // complete and on the disk, beside the target
    QString target;
};

// What copying another book's receipts into this one brought.
struct ImportSummary
{
    qint64 count = 0;
    qint64 voided = 0;
};

// The receipt book: one SQLite file, or one database on a PostgreSQL server,
// through Qt SQL, with the same columns, numbering and guarantees on both.
// No window code: every failure is an EBookError. Every write is one
// transaction.
class ReceiptStore
{
public:
    // recibos.sqlite in the application's data folder.
    static QString DefaultPath();
    // A new, empty book made at path, which is not there: under a hidden
    // name beside it first, and renamed into place whole. False when it
    // could not be begun there (the open then says why) or another program
    // made one there meanwhile. Throws EBookError when it failed.
    static bool MakeInPlace(const QString& path);
    // For a thread that opened server books and is about to end, once they
    // are closed: lets go of what the server's TLS keeps for the thread, so
    // that a process which exits as soon as the thread is over has nothing
    // of it left.
    static void ThreadOver();

    // Opens the book, creating the file and its folder when missing. A file
    // of a newer schema opens read-only (ReadOnlyReason says why). Throws
    // EBookError when the file cannot be opened as a book; the file is then
    // left as it was.
    explicit ReceiptStore(const QString& path);
    // The book at the address: a file as above, or a database on a server,
    // where the schema is made on an empty database and brought up to date
    // under a lock. The password is the server's (from the keyring, say);
    // without one libpq looks in PGPASSWORD and ~/.pgpass. Throws
    // EBookError when the server does not answer (Cause::ServerGone),
    // refuses the password (Cause::PasswordRefused), or holds other
    // programs' tables and no book; nothing is then created there.
    explicit ReceiptStore(const BookAddress& address, const QString& password = {});
    ~ReceiptStore();
    ReceiptStore(const ReceiptStore&) = delete;
    ReceiptStore& operator=(const ReceiptStore&) = delete;

    // The file; empty for a server.
    QString Path() const;
    // Where the book is, to show (Display()) or remember; never a password.
    BookAddress Address() const;
    bool ReadOnly() const;
    QString ReadOnlyReason() const;

    // Throws unless a write could go through now (read-only, locked past the
    // busy timeout, not writable); writes nothing.
    void EnsureWritable();

    // Throws when SQLite finds the file damaged: what is added to a damaged
    // book may be lost with it, and the numbers it holds cannot be trusted.
    // Reads the whole file the first time, once per store: before a
    // window's first receipt or a batch.
    void CheckIntact();

    // Records one issued receipt as it is given, with its value in centavos
    // or without (IssuedAt now when unset); returns its id. Throws when a
    // receipt that is not voided carries its number.
    qint64 Record(const Receipt& receipt);

    // Issues one receipt under the write lock, taken at once: when a receipt
    // that is not voided carries its number, nothing is written and the
    // result tells which and the next free number; else the receipt is
    // inserted, whileHeld runs (the page printed or written), and the
    // transaction commits. An exception from whileHeld rolls back and is
    // rethrown; a failed commit throws EBookError, and so does a receipt
    // without its value in centavos or with a control character in a text,
    // before anything is written. So does staging one for a batch.
    IssueResult IssueOne(const Receipt& receipt, const std::function<void()>& whileHeld = {});

    // Records every receipt in one transaction; beforeCommit runs inside it,
    // and an exception from it rolls everything back and is rethrown. Throws
    // when a number is taken.
    void RecordAll(const std::vector<Receipt>& receipts, const std::function<void()>& beforeCommit = {});

    // Called under the write lock with the receipts of a batch whose numbers
    // are taken and the largest numeric number in the book then: it gives
    // them other numbers (or throws, which rolls back), and they are checked
    // again.
    using Renumber = std::function<void(const std::vector<TakenNumber>& taken, std::optional<qint64> largest)>;

    // The receipts of a batch one at a time, in order, each time from the
    // first: a batch is read again rather than held whole in memory.
    using ReceiptFeed = std::function<bool(Receipt& receipt)>;

    // Records a batch in one write transaction taken at once: numbers are
    // checked and the rows inserted under the lock. numbers holds each
    // receipt's number (renumber changes them there), and every receipt the
    // feed gives is recorded with its number from it. With a pending output,
    // the book keeps it in the same transaction; the caller puts the file in
    // place after the commit and then calls Settled. Returns the pending
    // output's mark (0 without one).
    qint64 RecordBatch(std::vector<QString>& numbers, const std::function<ReceiptFeed()>& feed,
                       const Renumber& renumber, const std::function<void()>& beforeCommit,
                       const std::optional<PendingOutput>& pending = {});

    // Copies a batch's receipts aside in this connection's own temporary
    // table, without the book's lock (while its pages are drawn, say):
    // RecordBatch then writes them under the lock in one statement.
    // Without it, RecordBatch does it first itself.
    void Stage(const std::vector<QString>& numbers, const std::function<ReceiptFeed()>& feed);
    // The same a receipt at a time, in the batch's order, as they come (as
    // its pages are drawn, say), each with the number it is to take; a
    // failure leaves nothing staged.
    void StageNext(const Receipt& receipt);
    // The same for the next few hundred, their transaction ended with them:
    // a batch's rows come as jobs of the book's service while its pages are
    // drawn, and the connection is free for other jobs between them.
    void StageRows(const std::vector<Receipt>& receipts);

    // The pending output is in place: the book forgets it.
    void Settled(qint64 mark);

    // Puts in place what a program killed after recording left beside its
    // target, and forgets what is in place already. Done on opening.
    void SettlePending();

    // Copies every receipt of the book file at path into this book (to move
    // a desk's file onto the office's server): all its columns, voided
    // receipts, reprints and times as they are, in one transaction under the
    // write lock. The file is only read: opened read-only, neither migrated
    // nor settled. Throws, naming them, when numbers of the file are carried
    // by receipts not voided here, or twice in the file by receipts not
    // voided; nothing is copied then.
    ImportSummary ImportBook(const QString& path);

    // One more reprint of a recorded receipt.
    void CountReprint(qint64 id);

    // Marks a receipt voided; it stays in the book.
    void Void(qint64 id, const QString& reason);

    // The receipt that is not voided and carries this number, the latest if several.
    std::optional<StoredReceipt> ActiveWithNumber(const QString& number);

    // Runs body in one read transaction: many small reads (a batch's rows
    // looked up one by one) take the book's read lock once, and see the
    // book as of one moment. Anything thrown ends it and is rethrown.
    void ReadTogether(const std::function<void()>& body);

    // The numbers receipts that are not voided carry, as Numbering::Key
    // gives them: to look many numbers up at once.
    QSet<QString> ActiveNumberKeys();

    // The largest number made of digits only, if any.
    std::optional<qint64> LargestNumericNumber();

    // The next number after the largest: a proposal, read now; another
    // program may take it before it is issued.
    QString ProposeNextNumber();

    // Numbers that more than one receipt that is not voided carries, in
    // number order. While there are any, the book cannot keep the index
    // that forbids them; it adds it once the last pair is resolved.
    std::vector<DuplicateNumber> Duplicates();

    // Texts used before in a column, most recent first, each once, from the
    // latest 10 000 receipts.
    QStringList KnownTexts(const QString& column, int limit = 500);

    // The payer's address on that payer's latest receipt.
    QString LastAddressOf(const QString& payer);

    // Writes the filtered receipts as CSV for a spreadsheet in Brazil (UTF-8
    // with BOM, ';', RFC 4180 quoting): the batch's columns with the texts as
    // printed, then the book's own (issued and voided in local time as a
    // spreadsheet reads a date and time, "2026-12-31 21:12:08", whether
    // issued or cancelled, the value in centavos), so that the batch reads
    // it back. The rows are streamed from one reading of the book; the file
    // appears only when complete. Returns how many receipts it holds.
    qint64 ExportCsv(const QString& path, const ReceiptFilter& filter = {});
    qint64 ExportCsv(const QString& path, const ReceiptFilter& filter, const ReceiptOrder& order);

    // The filtered receipts in that order, from row offset on, at most limit.
    std::vector<StoredReceipt> List(const ReceiptFilter& filter, const ReceiptOrder& order, qint64 offset, int limit);
    ReceiptSummary Summarize(const ReceiptFilter& filter);
    // Whether Summarize answers without reading the receipts (the whole
    // book, where the book keeps its count and total).
    bool SummarizesAtOnce(const ReceiptFilter& filter) const;
    std::optional<StoredReceipt> Find(qint64 id);

    // The newest schema this program knows, kept in PRAGMA user_version in
    // a file and in the table recibo_schema on a server.
    static constexpr int SchemaVersion = 4;

    // The columns of the table, in their order.
    static QStringList ColumnNames();

private:
    // IssueOne without the check of the value in centavos.
    IssueResult Issue(const Receipt& receipt, const std::function<void()>& whileHeld);

    struct Private;
    Private* d;
};
