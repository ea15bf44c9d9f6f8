// Lets a test act on files as one who may not write everywhere, for checks of files the program may not write.
#pragma once

#include <QString>

#include <memory>

// Checks of files the program may not write mean nothing to POSIX's root,
// who may write anywhere. While one of these lives, root acts on files as
// nobody, in `folder`, which nobody is lent for the while; for anyone else
// it changes nothing. Only the effective ids change, so the test is root
// again when it goes: the rest of the test, and every program it starts
// from the build tree (which nobody may not reach in a private folder),
// runs as before. On Windows a read-only file binds every user, the
// administrator too: nothing changes there.
class Unprivileged
{
public:
    explicit Unprivileged(const QString& folder);
    ~Unprivileged();

    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Empty when the check can be made as one who may not write everywhere.
    QString Problem() const { return problem_; }

private:
    struct Saved;
    std::unique_ptr<Saved> saved_;
    QString problem_;
};

// In a test function: from here to its end, files are used as nobody, in
// `folder`, or the test skips saying why it cannot be.
#define RECIBO_AS_NOBODY(name, folder)                                                                                 \
    const Unprivileged name(folder);                                                                                   \
    if (!name.Problem().isEmpty())                                                                                     \
    QSKIP(qPrintable(name.Problem()))
