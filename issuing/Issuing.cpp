// Issuing one receipt: the questions before it and the record, for the window.
#include "issuing/Issuing.h"

#include "checks/IssueChecks.h"
#include "numbering/Numbering.h"

#include <algorithm>

namespace Issuing {
namespace {

// Decides what has to be asked before a receipt goes into the book, then makes the record. Prepare
// gathers the questions without recording the receipt; Record looks at the book afresh afterwards,
// so a number taken in between comes back as one more question instead of an error. Both rely on
// IsReprint, which keeps their idea of a reprint the same. A batch goes through CheckBeforeBatch
// and RecordBatch, which may renumber the receipts that the batch numbers itself. No state is kept
// here: book, origin and batch belong to the caller.
QString DayOf(const QDateTime& utc)
{
    return utc.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
}

// The receipt that holds a number, and the number offered instead.
Question Taken(const StoredReceipt& taken, const QString& next)
{
    // With no number to offer there is nothing to say Sim to, so this is a Message, which ends the
    // issue.
    if (next.isEmpty())
        return {Question::Kind::Message,
                QStringLiteral("O recibo Nº %1 já foi emitido em %2 para %3, e o livro não tem um próximo número "
                               "livre: escolha outro número.")
                    .arg(taken.receipt.Number, DayOf(taken.receipt.IssuedAt), taken.receipt.ReceivedFrom),
                {}};
    // One arg call fills all the markers in a single pass, so a "%4" typed inside a payer's name
    // stays as it is.
    return {Question::Kind::Ask,
            QStringLiteral("O recibo Nº %1 já foi emitido em %2 para %3. Emitir este recibo com o próximo número "
                           "livre, Nº %4?")
                .arg(taken.receipt.Number, DayOf(taken.receipt.IssuedAt), taken.receipt.ReceivedFrom, next),
            next};
}

bool SameNumber(const QString& a, const QString& b)
{
    // "042" and "42" share the key "42" and match. Two blank numbers both give a null key and
    // would compare equal without the isNull test.
    const QString key = Numbering::Key(a);
    return !key.isNull() && key == Numbering::Key(b);
}

QString NextNumber(ReceiptStore& book)
{
    // A book that fails here gives the same empty answer as a book with no number left; callers
    // treat both as "no proposal".
    try {
        return book.ProposeNextNumber();
    } catch (const EBookError&) {
        return {};
    }
}

} // namespace

QString CancelledText(const StoredReceipt& voided)
{
    return QStringLiteral("O recibo Nº %1 foi cancelado em %2 (%3).")
        .arg(voided.receipt.Number, DayOf(voided.voidedAt), voided.voidReason);
}

bool IsReprint(ReceiptStore& book, const Origin& origin, const Receipt& receipt)
{
    // Changed texts make it a new receipt, decided without reading the book.
    if (!origin.fromBook || !origin.fromBook->receipt.SameTexts(receipt))
        return false;
    // Voided since it was opened or recorded, here or by another copy of the
    // program: printed again, it is a new receipt.
    const std::optional<StoredReceipt> stored = book.Find(origin.fromBook->id);
    return stored && !stored->voidedAt.isValid();
}

std::optional<StoredReceipt> VoidedOrigin(ReceiptStore& book, const Origin& origin, const Receipt& receipt)
{
    // Here the number alone decides: the other texts may have been edited since the voided receipt
    // was opened.
    if (origin.openedVoided && SameNumber(origin.openedVoided->receipt.Number, receipt.Number))
        return origin.openedVoided;
    // Here all the texts must match, and the book is asked again because the copy in origin may
    // predate the voiding.
    if (origin.fromBook && origin.fromBook->receipt.SameTexts(receipt)) {
        const std::optional<StoredReceipt> stored = book.Find(origin.fromBook->id);
        if (stored && stored->voidedAt.isValid())
            return stored;
    }
    return std::nullopt;
}

Before Prepare(const Receipt& original, ReceiptStore* book, const Origin& origin,
               const std::function<QStringList(const Receipt&)>& cutFields)
{
    Before before;
    // Numbers read from a damaged book cannot be trusted, and what is added
    // to it may be lost with it: checked before the first write (the book
    // reads itself through once).
    // A book that cannot be written takes no receipt: none is issued that
    // it does not hold.
    if (book && book->ReadOnly()) {
        before.questions.push_back(
            {Question::Kind::Error, book->ReadOnlyReason() + QStringLiteral("\n\nO recibo não foi emitido."), {}});
        return before;
    }
    if (book) {
        try {
            book->CheckIntact();
        } catch (const EBookError& error) {
            before.questions.push_back(
                {Question::Kind::Error, error.Message() + QStringLiteral(".\n\nO recibo não foi emitido."), {}});
            return before;
        }
    }

    Receipt receipt = original;
    // A receipt may come without a number: it takes the book's proposal.
    if (book && receipt.Number.trimmed().isEmpty())
        if (const QString next = NextNumber(*book); !next.isEmpty())
            receipt.Number = before.number = next;
    std::vector<NamedField> cut;
    if (cutFields)
        for (const QString& name : cutFields(receipt))
            cut.push_back({name});
    QStringList wrong;
    QStringList doubtful;
    for (const IssueChecks::Finding& finding : IssueChecks::Check(receipt, cut))
        (finding.gravity == IssueChecks::Gravity::Wrong ? wrong : doubtful) << finding.sentence;
    // What the batch refuses is refused here too: only what it warns of may
    // be issued anyway.
    if (!wrong.isEmpty()) {
        before.questions.push_back({Question::Kind::Error, IssueChecks::Refusal(wrong), {}});
        return before;
    }
    if (!doubtful.isEmpty())
        before.questions.push_back({Question::Kind::Ask, IssueChecks::Question(doubtful), {}});

    if (!book || receipt.Number.trimmed().isEmpty())
        return before;
    std::optional<StoredReceipt> same;
    try {
        if (IsReprint(*book, origin, receipt))
            return before;
        if (const std::optional<StoredReceipt> voided = VoidedOrigin(*book, origin, receipt))
            before.questions.push_back(
                {Question::Kind::Ask,
                 CancelledText(*voided) + QStringLiteral(" Emitir um novo recibo com o mesmo número?"),
                 {}});
        same = book->ActiveWithNumber(receipt.Number);
    } catch (const EBookError&) {
        return before;
    }
    // What the book holds now; the record checks it again under the book's lock.
    if (same)
        before.questions.push_back(Taken(*same, NextNumber(*book)));
    return before;
}

Recorded Reserve(ReceiptStore& book, const Receipt& receipt, const Origin& origin)
{
    Recorded recorded;
    if (IsReprint(book, origin, receipt)) {
        recorded.reprint = true;
        return recorded;
    }
    const IssueResult issued = book.IssueOne(receipt);
    if (issued.takenBy)
        recorded.taken = Taken(*issued.takenBy, issued.nextFree);
    else
        recorded.id = issued.id;
    return recorded;
}

QString NotIssuedReason(const QString& failure)
{
    return QStringLiteral("não emitido: %1").arg(failure);
}

Recorded Record(ReceiptStore& book, const Receipt& receipt, const Origin& origin, const std::function<void()>& print)
{
    const Recorded recorded = Reserve(book, receipt, origin);
    if (recorded.taken)
        return recorded;
    try {
        print();
    } catch (const Exception& failure) {
        if (recorded.id > 0)
            book.Void(recorded.id, NotIssuedReason(failure.Message()));
        throw;
    }
    if (recorded.reprint)
        book.CountReprint(origin.fromBook->id);
    return recorded;
}

void CheckBeforeBatch(ReceiptStore& book)
{
    // Tested first so that the error carries the book's own reason for being read-only.
    if (book.ReadOnly())
        throw EBookError(book.ReadOnlyReason());
    book.EnsureWritable();
    book.CheckIntact();
}

qint64 RecordBatch(ReceiptStore& book, BatchNumbers& batch, const std::function<ReceiptStore::ReceiptFeed()>& feed,
                   const std::function<void()>& redraw, const std::function<void()>& issue,
                   const std::optional<PendingOutput>& pending)
{
    // Called under the lock with the receipts whose numbers are taken.
    const auto renumber = [&](const std::vector<TakenNumber>& taken, std::optional<qint64> largest) {
        // A number the receipt gives itself may not be changed, so one such clash refuses the
        // batch before any number below is altered.
        for (const TakenNumber& number : taken)
            if (!batch.batchGives[number.index])
                throw EBatchRefused(EBatchRefused::Kind::NumberTaken, number.index, number.takenBy, 0);
        // With 41 the largest in the book and 50 the largest given by the receipts, the batch
        // starts at 51; with neither, at 1.
        qint64 next = std::max(largest.value_or(0), batch.largestGiven.value_or(0)) + 1;
        const qint64 count = std::count(batch.batchGives.begin(), batch.batchGives.end(), true);
        // The right side is how many numbers are left: when next is LargestNumber itself, one is
        // left and a batch needing two is refused.
        if (count > Numbering::LargestNumber - next + 1)
            throw EBatchRefused(EBatchRefused::Kind::NumbersTooLong, 0, {}, next - 1);
        // The batch's numbers are all given again, not just the taken ones, so they stay
        // consecutive in the order of the receipts.
        for (std::size_t i = 0; i < batch.numbers.size(); ++i)
            if (batch.batchGives[i])
                batch.numbers[i] = QString::number(next++);
        if (redraw)
            redraw();
    };
    return book.RecordBatch(batch.numbers, feed, renumber, issue, pending);
}

} // namespace Issuing
