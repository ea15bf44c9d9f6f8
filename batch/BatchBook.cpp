// The batch's part in the receipt book: its numbers checked and taken under the book's lock, its rows recorded.
#include "batch/BatchBook.h"

#include "batch/BatchFailure.h"
#include "batch/BatchInput.h"
#include "batch/Messages.h"
#include "numbering/Numbering.h"

#include <algorithm>

namespace Batch {

namespace {

const QString NothingPrinted = QStringLiteral("; nada foi impresso");

BatchFailure BookFailed(const EBookError& error, const QString& nothing)
{
    return BatchFailure(ExitFailed, WithoutFullStop(error.Message()) + nothing);
}

// When and to whom a receipt was issued, in a few words.
QString IssuedTo(const Receipt& receipt)
{
    QString issued = receipt.IssuedAt.toLocalTime().date().toString(QStringLiteral("dd/MM/yyyy"));
    if (!receipt.ReceivedFrom.isEmpty())
        issued += QStringLiteral(" para ") + receipt.ReceivedFrom;
    return issued;
}

} // namespace

BatchBook::BatchBook(const BookAddress& address, const QString& password)
{
    try {
        store_ = std::make_unique<ReceiptStore>(address, password);
        if (store_->ReadOnly())
            throw EBookError(store_->ReadOnlyReason());
        store_->EnsureWritable();
        // A batch numbers from the book and adds many receipts to it: never to a damaged one.
        store_->CheckIntact();
    } catch (const EBookError& error) {
        throw BookFailed(error, NothingPrinted);
    }
}

template <typename Query> auto BatchBook::AskBeforePrinting(Query query)
{
    try {
        return query();
    } catch (const EBookError& error) {
        throw BookFailed(error, NothingPrinted);
    }
}

std::optional<qint64> BatchBook::LargestNumber()
{
    return AskBeforePrinting([&] { return store_->LargestNumericNumber(); });
}

std::optional<QString> BatchBook::IssuedWith(const QString& number)
{
    // The book's numbers read at once, the first time a row gives one: a
    // big file is not looked up row by row.
    if (!activeKeys_)
        activeKeys_ = AskBeforePrinting([&] { return store_->ActiveNumberKeys(); });
    if (!activeKeys_->contains(Numbering::Key(number)))
        return std::nullopt;
    const auto stored = AskBeforePrinting([&] { return store_->ActiveWithNumber(number); });
    if (!stored)
        return std::nullopt;
    return QStringLiteral("em ") + IssuedTo(stored->receipt);
}

void BatchBook::ReadTogether(const std::function<void()>& body)
{
    AskBeforePrinting([&] { store_->ReadTogether(body); });
    activeKeys_.reset();
}

void BatchBook::TakeNumbers(const BatchFile& file)
{
    // The numbers are the book's to check and to change; the rest of each
    // receipt is read again from the file when needed.
    BatchFile::Cursor cursor = file.Receipts();
    for (Receipt receipt; cursor.Next(receipt);) {
        numbers_.push_back(receipt.Number);
        rows_.push_back({cursor.Line(), cursor.Numbered()});
    }
}

// The batch's receipts for the book, read from the file again.
std::function<ReceiptStore::ReceiptFeed()> BatchBook::Feed(const BatchFile& file) const
{
    return [&file]() -> ReceiptStore::ReceiptFeed {
        auto cursor = std::make_shared<BatchFile::Cursor>(file.Receipts());
        return [cursor](Receipt& receipt) { return cursor->Next(receipt); };
    };
}

void BatchBook::StageOnce(const BatchFile& file)
{
    if (staged_)
        return;
    staged_ = true;
    try {
        store_->Stage(numbers_, Feed(file));
    } catch (const EBookError&) {
        // Tried again, and told, when recording.
    }
}

// Numbers another program took after the batch read the book: the batch's
// own numbers are taken again after the largest in the book now (and the
// file's); a number the file gives stops the batch at its row.
void BatchBook::Renumber(const BatchFile& file, const QString& input, const std::vector<TakenNumber>& taken,
                         std::optional<qint64> largest, const std::function<void()>& redraw)
{
    for (const TakenNumber& number : taken) {
        if (rows_[number.index].numbered)
            continue;
        const QString& mine = numbers_[number.index];
        const Receipt& other = number.takenBy.receipt;
        throw BatchFailure::Told(
            ExitInputErrors,
            InputName(input) + u':' +
                Visible(QString::number(rows_[number.index].line) + QStringLiteral(":numero: o recibo Nº ") + mine +
                        QStringLiteral(" foi emitido em ") + IssuedTo(other) + QStringLiteral(" (Nº ") + other.Number +
                        QStringLiteral(") enquanto este lote era impresso; nada foi gravado nem registrado")));
    }
    qint64 next = std::max(largest.value_or(0), file.LargestGiven().value_or(0)) + 1;
    qint64 count = 0;
    for (const Row& row : rows_)
        count += row.numbered ? 1 : 0;
    if (count > Numbering::LargestNumber - next + 1)
        throw BatchFailure(ExitFailed,
                           QStringLiteral("os números seguintes a ") + QString::number(next - 1) +
                               QStringLiteral(" passariam de 18 algarismos; nada foi gravado nem registrado"));
    for (std::size_t i = 0; i < numbers_.size(); ++i)
        if (rows_[i].numbered)
            numbers_[i] = QString::number(next++);
    if (redraw)
        redraw();
}

qint64 BatchBook::Record(const BatchFile& file, const QString& input, const std::function<void()>& redraw,
                         const std::function<void()>& issue, const std::optional<PendingOutput>& pending,
                         const QString& nothing)
{
    try {
        return store_->RecordBatch(
            numbers_, Feed(file),
            [&](const std::vector<TakenNumber>& taken, std::optional<qint64> largest) {
                Renumber(file, input, taken, largest, redraw);
            },
            issue, pending);
    } catch (const EBookError& error) {
        throw BookFailed(error, nothing);
    }
}

void BatchBook::Settled(qint64 mark)
{
    try {
        store_->Settled(mark);
    } catch (const EBookError&) {
    }
}

} // namespace Batch
