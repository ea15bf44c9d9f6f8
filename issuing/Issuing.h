// Issuing one receipt into the book without a window: the checks, a
// cancelled receipt issued again and a number already issued come back as
// questions for whoever asks the user; the record is then made by the book,
// which owns the numbering.
#pragma once

#include "book/ReceiptStore.h"
#include "record/Receipt.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace Issuing {

// Where the receipt being issued comes from, as the issuer last saw it.
struct Origin
{
    // The receipt last opened from or recorded in the book: issued again
    // with the same texts and not voided, it is a reprint.
    std::optional<StoredReceipt> fromBook;
    // The voided receipt last opened from the list: issued again with its
    // number, it is asked about.
    std::optional<StoredReceipt> openedVoided;
};

// One thing to tell or ask before the receipt is issued.
struct Question
{
    enum class Kind {
        Error,   // told in the error box; nothing is issued
        Message, // told; nothing is issued
        Ask,     // Sim issues (with `number`, when given), Não issues nothing
    };
    Kind kind = Kind::Ask;
    QString text;
    // The number the receipt takes when the answer is Sim.
    QString number;
};

// What comes before the issue, in the order it is to be asked; the user's
// answers end it at the first Error, Message or Não.
struct Before
{
    // The number an unnumbered receipt takes from the book before anything
    // is asked (empty: it keeps its own).
    QString number;
    std::vector<Question> questions;
};

// The questions for issuing `receipt` into `book` (null when the book cannot
// be opened: the issue then tells that). cutFields names the fields whose
// text the page would cut. A book that fails meanwhile asks nothing more:
// issuing says what is wrong.
Before Prepare(const Receipt& receipt, ReceiptStore* book, const Origin& origin,
               const std::function<QStringList(const Receipt&)>& cutFields);

// The receipt is a reprint of origin.fromBook. Throws EBookError.
bool IsReprint(ReceiptStore& book, const Origin& origin, const Receipt& receipt);

// The voided receipt this one is issued again from, if it is. Throws EBookError.
std::optional<StoredReceipt> VoidedOrigin(ReceiptStore& book, const Origin& origin, const Receipt& receipt);

// What the record did.
struct Recorded
{
    // Recorded anew (id > 0) or counted as a reprint of origin.fromBook.
    qint64 id = 0;
    bool reprint = false;
    // Neither: the number was taken since the questions, and nothing was
    // printed; the question to ask (Sim: record with its number).
    std::optional<Question> taken;
};

// The book takes the receipt's number before anything is printed: recorded
// in one transaction, its number checked under the lock; or found to be a
// reprint of origin.fromBook (counted once it is printed: CountReprint), or
// its number taken since the questions. Throws EBookError, with nothing
// recorded.
Recorded Reserve(ReceiptStore& book, const Receipt& receipt, const Origin& origin);

// What a receipt recorded by Reserve whose print then failed is voided with.
QString NotIssuedReason(const QString& failure);

// Reserve, then `print`: a receipt whose print throws is voided with the
// reason and the print's exception rethrown; a reprint is counted once it
// is printed. Throws EBookError with nothing printed when the book cannot
// take the number.
Recorded Record(ReceiptStore& book, const Receipt& receipt, const Origin& origin, const std::function<void()>& print);

// "O recibo Nº 2 foi cancelado em 21/12/2026 (motivo)."
QString CancelledText(const StoredReceipt& voided);

// A batch: many receipts issued into the book at once, from a spreadsheet.

// Throws EBookError unless the book can take a batch now: read-only, locked
// past the busy timeout, not writable or damaged (a batch numbers from the
// book and adds many receipts to it).
void CheckBeforeBatch(ReceiptStore& book);

// The numbers a batch's receipts are to take: each receipt's own, or the
// next ones the book gives, for those the batch numbers itself.
struct BatchNumbers
{
    std::vector<QString> numbers;       // of each receipt
    std::vector<bool> batchGives;       // of each receipt: its number is the batch's
    std::optional<qint64> largestGiven; // the largest number of digits only the receipts give themselves
};

// Why a batch was not recorded, other than a failure of the book: a number
// a receipt gives itself was taken by another program after the batch was
// checked (index, takenBy), or the batch's own numbers would pass the
// largest number (after `last`).
class EBatchRefused : public Exception
{
public:
    enum class Kind { NumberTaken, NumbersTooLong };
    EBatchRefused(Kind kind, std::size_t index, StoredReceipt takenBy, qint64 last)
        : Exception(QStringLiteral("o lote não foi registrado")), kind(kind), index(index), takenBy(std::move(takenBy)),
          last(last)
    {}
    Kind kind;
    std::size_t index;
    StoredReceipt takenBy;
    qint64 last;
};

// Records the batch under the book's lock, its numbers checked there. When
// another program took some of the batch's own numbers meanwhile, all of
// them are taken again after the largest in the book now and the largest
// the receipts give, and redraw (when given) puts them on the pages; a
// number a receipt gives itself refuses the batch. The feed gives every
// receipt in order, each time from the first; issue runs before the commit,
// and pending is kept by the book with the rows. Throws EBatchRefused or
// EBookError, with nothing recorded; returns the pending output's mark.
qint64 RecordBatch(ReceiptStore& book, BatchNumbers& batch, const std::function<ReceiptStore::ReceiptFeed()>& feed,
                   const std::function<void()>& redraw, const std::function<void()>& issue,
                   const std::optional<PendingOutput>& pending);

} // namespace Issuing
