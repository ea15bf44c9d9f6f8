// A book begun by a batch: made under a hidden name beside its place, and put there only once the batch has printed.
#include "batch/NewBook.h"

#include "batch/BatchFailure.h"
#include "batch/SignalCleanup.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Batch {

namespace {

// What SQLite keeps beside a book while it is open.
const char* const Companions[] = {"-wal", "-shm", "-journal"};

void RemoveWithCompanions(const QString& path)
{
    for (const char* companion : Companions)
        QFile::remove(path + QLatin1StringView(companion));
    QFile::remove(path);
}

// The hidden books batches killed before they printed left beside path:
// those no running batch holds.
void RemoveLeftovers(const QString& path)
{
    const QFileInfo info(path);
    const QString prefix = u'.' + info.fileName() + u'.';
    const QDir folder = info.absoluteDir();
    for (const QString& name : folder.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden)) {
        const QString leftover = folder.filePath(name);
        const int fd = open(QFile::encodeName(leftover).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            RemoveWithCompanions(leftover);
        close(fd);
    }
}

} // namespace

NewBook::NewBook(const QString& path) : path_(QFileInfo(path).absoluteFilePath())
{
    const QFileInfo info(path_);
    const auto failed = [&](const QString& why) {
        return BatchFailure(ExitFailed, QStringLiteral("Livro de recibos ") + QDir::toNativeSeparators(path_) +
                                            QStringLiteral(": ") + why + QStringLiteral("; nada foi impresso"));
    };
    if (!QDir().mkpath(info.absolutePath()))
        throw failed(
            QStringLiteral("a pasta %1 não pôde ser criada").arg(QDir::toNativeSeparators(info.absolutePath())));
    RemoveLeftovers(path_);
    // Held from the moment it is made: one found unheld is a killed batch's.
    // Made and held again if another batch took it for a leftover between.
    for (int attempt = 0; attempt < 10 && hold_ < 0; ++attempt) {
        QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        if (!file.open())
            throw failed(QStringLiteral("o livro não pôde ser criado: ") + file.errorString());
        file.setAutoRemove(false);
        hidden_ = file.fileName();
        const int fd = open(QFile::encodeName(hidden_).constData(), O_RDONLY | O_CLOEXEC);
        struct stat status
        {
        };
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &status) == 0 && status.st_nlink > 0) {
            hold_ = fd;
        } else if (fd >= 0) {
            close(fd);
        }
    }
    if (hold_ < 0)
        throw failed(QStringLiteral("o livro não pôde ser criado"));
    // A signal that ends the batch before it prints leaves no book either.
    SignalCleanup::AddFile(hidden_);
    for (const char* companion : Companions)
        SignalCleanup::AddFile(hidden_ + QLatin1StringView(companion));
}

NewBook::~NewBook()
{
    if (!placed_)
        RemoveWithCompanions(hidden_);
    // Only now: the store that had it open has gone, and closing a file
    // would let go the locks SQLite holds on it.
    if (hold_ >= 0)
        close(hold_);
}

QString NewBook::Shown(QString message) const
{
    if (placed_)
        return message;
    return message.replace(QDir::toNativeSeparators(hidden_), QDir::toNativeSeparators(path_));
}

void NewBook::PutInPlace()
{
    const QByteArray hidden = QFile::encodeName(hidden_);
    const QByteArray path = QFile::encodeName(path_);
    // An empty file is no book, and is replaced; a book made meanwhile by
    // another program is never.
    struct stat there
    {
    };
    const bool empty = lstat(path.constData(), &there) == 0 && S_ISREG(there.st_mode) && there.st_size == 0;
    const bool placed = empty ? std::rename(hidden.constData(), path.constData()) == 0
                              : link(hidden.constData(), path.constData()) == 0;
    if (!placed) {
        // Kept: the receipts the batch recorded are in it.
        placed_ = true;
        throw BatchFailure(ExitFailed, QStringLiteral("Livro de recibos ") + QDir::toNativeSeparators(path_) +
                                           QStringLiteral(": o livro novo não pôde ser posto no lugar: ") +
                                           QString::fromLocal8Bit(std::strerror(errno)) +
                                           QStringLiteral("; os recibos estão registrados em ") +
                                           QDir::toNativeSeparators(hidden_));
    }
    placed_ = true;
    if (!empty)
        unlink(hidden.constData());
    SignalCleanup::Forget(hidden_);
    const int folder =
        open(QFile::encodeName(QFileInfo(path_).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        fsync(folder);
        close(folder);
    }
}

} // namespace Batch
