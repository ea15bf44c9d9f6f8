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
        Issuing::CheckBeforeBatch(*store_);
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
    // The first rows' numbers looked up one by one in the book's index; past
    // them, the book's numbers read at once: a big file is not looked up
    // row by row, nor a big book read whole for a few rows.
    if (!activeKeys_ && ++lookedUp_ > LookedUpOneByOne)
        activeKeys_ = AskBeforePrinting([&] { return store_->ActiveNumberKeys(); });
    if (activeKeys_ && !activeKeys_->contains(Numbering::Key(number)))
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
    lookedUp_ = 0;
}

void BatchBook::TakeNumbers(const BatchFile& file)
{
    // The numbers are the book's to check and to change; the rest of each
    // receipt is read again from the file when needed.
    numbers_.numbers.reserve(std::size_t(file.Count()));
    numbers_.batchGives.reserve(std::size_t(file.Count()));
    lines_.reserve(std::size_t(file.Count()));
    file.ReadNumbers([&](const QString& number, int line, bool numbered) {
        numbers_.numbers.push_back(number);
        numbers_.batchGives.push_back(numbered);
        lines_.push_back(line);
    });
    numbers_.largestGiven = file.LargestGiven();
}

// The batch's receipts for the book, read from the file again.
std::function<ReceiptStore::ReceiptFeed()> BatchBook::Feed(const BatchFile& file) const
{
    return [&file]() -> ReceiptStore::ReceiptFeed {
        auto cursor = std::make_shared<BatchFile::Cursor>(file.Receipts());
        return [cursor](Receipt& receipt) { return cursor->Next(receipt); };
    };
}

void BatchBook::Drawn(const Receipt& receipt)
{
    if (stagingFailed_ || staged_ == numbers_.numbers.size())
        return;
    ++staged_;
    try {
        store_->StageNext(receipt);
    } catch (const EBookError&) {
        // Staged again, and told, when recording.
        stagingFailed_ = true;
    }
}

qint64 BatchBook::Record(const BatchFile& file, const QString& input, const std::function<void()>& redraw,
                         const std::function<void()>& issue, const std::optional<PendingOutput>& pending,
                         const QString& nothing)
{
    try {
        return Issuing::RecordBatch(*store_, numbers_, Feed(file), redraw, issue, pending);
    } catch (const EBookError& error) {
        throw BookFailed(error, nothing);
    } catch (const Issuing::EBatchRefused& refused) {
        if (refused.kind == Issuing::EBatchRefused::Kind::NumbersTooLong)
            throw BatchFailure(ExitFailed,
                               QStringLiteral("os números seguintes a ") + QString::number(refused.last) +
                                   QStringLiteral(" passariam de 18 algarismos; nada foi gravado nem registrado"));
        // A number the file gives, taken by another program while the batch was printed.
        const Receipt& other = refused.takenBy.receipt;
        throw BatchFailure::Told(
            ExitInputErrors,
            InputName(input) + u':' +
                Visible(QString::number(lines_[refused.index]) + QStringLiteral(":numero: o recibo Nº ") +
                        numbers_.numbers[refused.index] + QStringLiteral(" foi emitido em ") + IssuedTo(other) +
                        QStringLiteral(" (Nº ") + other.Number +
                        QStringLiteral(") enquanto este lote era impresso; nada foi gravado nem registrado")));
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
