// A book begun by a batch: made under a hidden name beside its place, and put there only once the batch has printed.
#pragma once

#include <QString>

#include <memory>

namespace Platform {
class FileLock;
}

namespace Batch {

// The file a new book is made in. It is named and held so that a batch
// killed before it prints leaves no book behind (the same command then
// begins it again), and the next one to begin a book there removes what a
// killed one left. Until PutInPlace, it goes away with the object.
class NewBook
{
public:
    // Whether the file at path is an empty file and no book: a book just
    // made by another program may be empty while what it holds so far is
    // in its write-ahead log beside it.
    static bool EmptyFile(const QString& path);

    // Throws BatchFailure (the book failed) when the folder cannot take it.
    explicit NewBook(const QString& path);
    ~NewBook();
    NewBook(const NewBook&) = delete;
    NewBook& operator=(const NewBook&) = delete;

    // Where the book is made meanwhile.
    const QString& Hidden() const { return hidden_; }
    // The book's own name in a message about the hidden file, until it is
    // in place or kept.
    QString Shown(QString message) const;

    // With the book closed, under its own name: over an empty file that was
    // there, never over a book made meanwhile. Throws BatchFailure, saying
    // where the receipts wait.
    void PutInPlace();

private:
    QString path_;
    QString hidden_;
    std::unique_ptr<Platform::FileLock> hold_;
    bool placed_ = false;
};

} // namespace Batch
