// The batch's part in the receipt book: its numbers checked and taken under the book's lock, its rows recorded.
#include "batch/BatchBook.h"

#include "batch/BatchFailure.h"
#include "batch/BatchInput.h"
#include "batch/Messages.h"
#include "book/ServerReach.h"
#include "numbering/Numbering.h"

#include <QSemaphore>

#include <algorithm>
#include <atomic>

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

// Rows per staging job: the job's own cost spread over many, few enough
// for the rows waiting to hold little.
constexpr std::size_t RowsPerJob = 256;
// Jobs sent and not yet ended before the batch waits for the book.
constexpr int JobsAhead = 4;

} // namespace

struct BatchBook::Staging
{
    QSemaphore room{JobsAhead};
    std::atomic<bool> failed = false;
};

BatchBook::BatchBook(const BookAddress& address, const QString& password)
    : service_(std::make_unique<BookService>(address, password)), staging_(std::make_shared<Staging>())
{
    // The batch ends its process right after: a server's jobs still queued
    // then are given the time a silent server is given up in, so that the
    // connection is closed by the program, not torn down with it; a server
    // that says nothing for longer does not hold the batch's end.
    service_->SetServerPatience(std::chrono::seconds(2 * ServerReach::WaitSeconds()));
    try {
        service_->Call([](ReceiptStore& store) { Issuing::CheckBeforeBatch(store); });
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
    return AskBeforePrinting(
        [&] { return service_->Call([](ReceiptStore& store) { return store.LargestNumericNumber(); }); });
}

std::optional<QString> BatchBook::IssuedWith(const QString& number)
{
    // The first rows' numbers looked up one by one in the book's index; past
    // them, the book's numbers read at once: a big file is not looked up
    // row by row, nor a big book read whole for a few rows.
    if (!activeKeys_ && ++lookedUp_ > LookedUpOneByOne)
        activeKeys_ = AskBeforePrinting(
            [&] { return service_->Call([](ReceiptStore& store) { return store.ActiveNumberKeys(); }); });
    if (activeKeys_ && !activeKeys_->contains(Numbering::Key(number)))
        return std::nullopt;
    const auto stored = AskBeforePrinting(
        [&] { return service_->Call([&](ReceiptStore& store) { return store.ActiveWithNumber(number); }); });
    if (!stored)
        return std::nullopt;
    return QStringLiteral("em ") + IssuedTo(stored->receipt);
}

void BatchBook::ReadTogether(const std::function<void()>& body)
{
    // The rows are read here, their numbers looked up by the service
    // inside the one read transaction.
    AskBeforePrinting([&] {
        service_->Hold([&](ReceiptStore& store, BookService::Back& back) { store.ReadTogether([&] { back(body); }); });
    });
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
std::function<ReceiptStore::ReceiptFeed()> BatchBook::Feed(const BatchFile& file, BookService::Back& back)
{
    return [this, &file, &back]() -> ReceiptStore::ReceiptFeed {
        struct Rows
        {
            std::vector<Receipt> rows;
            std::size_t next = 0;
            bool end = false;
        };
        auto rows = std::make_shared<Rows>();
        back([&] { feedCursor_.emplace(file.Receipts()); });
        return [this, rows, &back](Receipt& receipt) {
            if (rows->next == rows->rows.size()) {
                if (rows->end)
                    return false;
                rows->rows.clear();
                rows->next = 0;
                back([&] {
                    for (Receipt next; rows->rows.size() < RowsPerJob;) {
                        if (!feedCursor_->Next(next)) {
                            rows->end = true;
                            break;
                        }
                        rows->rows.push_back(std::move(next));
                    }
                });
                if (rows->rows.empty())
                    return false;
            }
            receipt = std::move(rows->rows[rows->next++]);
            return true;
        };
    };
}

BatchBook::~BatchBook()
{
    // Rows staged for a recording that will not come are not sent.
    staging_->failed.store(true);
}

void BatchBook::Drawn(const Receipt& receipt)
{
    if (staging_->failed.load() || staged_ == numbers_.numbers.size())
        return;
    ++staged_;
    drawn_.push_back(receipt);
    if (drawn_.size() == RowsPerJob || staged_ == numbers_.numbers.size())
        SendDrawn();
}

void BatchBook::SendDrawn()
{
    if (drawn_.empty())
        return;
    Staging& staging = *staging_;
    staging.room.acquire();
    // Given back when the job is over, or dropped unrun with the service.
    const std::shared_ptr<void> slot(nullptr, [shared = staging_](void*) { shared->room.release(); });
    service_->Post([rows = std::move(drawn_), shared = staging_, slot](ReceiptStore& store) {
        if (shared->failed.load())
            return;
        try {
            store.StageRows(rows);
        } catch (const EBookError&) {
            // Staged again, and told, when recording.
            shared->failed.store(true);
        }
    });
    drawn_.clear();
    drawn_.reserve(RowsPerJob);
}

qint64 BatchBook::Record(const BatchFile& file, const QString& input, const std::function<void()>& redraw,
                         const std::function<void()>& issue, const std::optional<PendingOutput>& pending,
                         const QString& nothing)
{
    // From here on the job stages what is missing itself.
    SendDrawn();
    staged_ = numbers_.numbers.size();
    // The file read for the job is let go here, on its own thread.
    struct Forget
    {
        std::optional<BatchFile::Cursor>& cursor;
        ~Forget() { cursor.reset(); }
    } forget{feedCursor_};
    // The rows, numbers and lock are the service's; the pages drawn again
    // and the output handed over are this thread's, asked for by the job.
    const auto onThisThread = [](BookService::Back& back, const std::function<void()>& task) {
        return task ? std::function<void()>([&back, task] { back(task); }) : std::function<void()>();
    };
    const auto record = [&](ReceiptStore& store, BookService::Back& back) {
        return Issuing::RecordBatch(store, numbers_, Feed(file, back), onThisThread(back, redraw),
                                    onThisThread(back, issue), pending);
    };
    try {
        return service_->Hold(record);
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
    if (!service_)
        return;
    try {
        service_->Call([mark](ReceiptStore& store) { store.Settled(mark); });
    } catch (const EBookError&) {
    }
}

} // namespace Batch
