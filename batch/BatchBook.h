// The batch's part in the receipt book: its numbers checked and taken under the book's lock, its rows recorded.
#pragma once

#include "batch/BatchFile.h"
#include "book/ReceiptStore.h"
#include "bookservice/BookService.h"
#include "issuing/Issuing.h"

#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace Batch {

class BatchBook
{
public:
    // The book at path, ready to take the batch's records: never a
    // read-only or damaged one. Throws BatchFailure (the book failed); its
    // messages name its file.
    // A server's password, when given; else libpq finds it itself.
    explicit BatchBook(const BookAddress& address, const QString& password = {});
    ~BatchBook();

    // For the file's rows, asked while they are read; a failure of the book
    // stops the batch before anything is printed.
    std::optional<qint64> LargestNumber();
    // The receipt not voided with the number, told in a few words ("em
    // 20/12/2026 para Fulano"), if there is one.
    std::optional<QString> IssuedWith(const QString& number);
    // body under one read lock: every row's number looked up together.
    void ReadTogether(const std::function<void()>& body);

    // The numbers the file's receipts are to take: the file's own, or the
    // next ones the book gives.
    void TakeNumbers(const BatchFile& file);
    const QString& NumberOf(std::size_t index) const { return numbers_.numbers[index]; }

    // A receipt drawn, in the batch's order: the book copies it aside while
    // the other pages are drawn, so that under its lock it only has to take
    // them in. Once all are there, or after a failure, drawn receipts are
    // left alone; a failure here is told when recording. The rows go to the
    // book's service a few hundred at a time, and wait here while it is
    // that far behind.
    void Drawn(const Receipt& receipt);

    // Records the batch through the issuing of batches: numbers another
    // program took meanwhile are taken again, and redraw (when given) puts
    // them on the pages; a number the file itself gives stops the batch at
    // its row of input. issue runs before the commit, and pending is kept
    // by the book with the rows. A failure of the book is told with nothing
    // after it. Returns the pending output's mark.
    qint64 Record(const BatchFile& file, const QString& input, const std::function<void()>& redraw,
                  const std::function<void()>& issue, const std::optional<PendingOutput>& pending,
                  const QString& nothing);

    // Lets go of the book, as for good: nothing of it is open afterwards.
    void Close() { service_.reset(); }

    // The pending output is in place. Left in the book, the note is cleared
    // at its next opening.
    void Settled(qint64 mark);

private:
    // What the staging jobs share with the batch, which may be gone
    // before the last of them ends.
    struct Staging;

    // A question to the book while the input is read: its failure is the book's.
    template <typename Query> auto AskBeforePrinting(Query query);
    // The file's receipts for the book's job, read on the batch's own
    // thread a few hundred at a time through back.
    std::function<ReceiptStore::ReceiptFeed()> Feed(const BatchFile& file, BookService::Back& back);
    // The rows drawn and not yet sent, sent to the service.
    void SendDrawn();

    std::unique_ptr<BookService> service_;
    Issuing::BatchNumbers numbers_;
    std::vector<int> lines_; // of each receipt's row
    std::size_t staged_ = 0;
    std::vector<Receipt> drawn_; // not yet sent
    std::shared_ptr<Staging> staging_;
    std::optional<BatchFile::Cursor> feedCursor_; // the feed's, on this thread
    std::optional<QSet<QString>> activeKeys_;     // while the file is read
    int lookedUp_ = 0;                            // numbers looked up one by one meanwhile
    static constexpr int LookedUpOneByOne = 1000;
};

} // namespace Batch
