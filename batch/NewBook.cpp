// A book begun by a batch: made under a hidden name beside its place, and put there only once the batch has printed.
#include "batch/NewBook.h"

#include "batch/BatchFailure.h"
#include "batch/SignalCleanup.h"
#include "book/BookFileLocks.h"
#include "platform/DurableFile.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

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
        if (const Platform::FileLock probe(leftover, false); probe.Held())
            RemoveWithCompanions(leftover);
    }
}

} // namespace

bool NewBook::EmptyFile(const QString& path)
{
    const QFileInfo file(path);
    const QFileInfo log(path + QStringLiteral("-wal"));
    return file.isFile() && !file.isSymLink() && file.size() == 0 && !(log.exists() && log.size() > 0);
}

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
    for (int attempt = 0; attempt < 10 && !(hold_ && hold_->Held()); ++attempt) {
        hold_.reset();
        QTemporaryFile file(info.absolutePath() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".XXXXXX"));
        if (!file.open())
            throw failed(QStringLiteral("o livro não pôde ser criado: ") + file.errorString());
        file.setAutoRemove(false);
        hidden_ = file.fileName();
        file.close();
        // The permissions a book made in place gets, not a temporary file's.
        Platform::GivePermissions(hidden_, path_);
        hold_ = std::make_unique<Platform::FileLock>(hidden_, true);
        if (!QFileInfo::exists(hidden_))
            hold_.reset();
    }
    if (!hold_ || !hold_->Held())
        throw failed(QStringLiteral("o livro não pôde ser criado"));
    // A signal that ends the batch before it prints leaves no book either:
    // removed while the book still has it open.
    BookFileLocks::KeepToProcess(hidden_);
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
    hold_.reset();
}

QString NewBook::Shown(QString message) const
{
    if (placed_)
        return message;
    return message.replace(QDir::toNativeSeparators(hidden_), QDir::toNativeSeparators(path_));
}

void NewBook::PutInPlace()
{
    // An empty file is no book, and is replaced; a book made meanwhile by
    // another program is never, not even one made in the rename's moment
    // (Qt's rename would then copy over it).
    const bool empty = EmptyFile(path_);
    QString why;
    const bool placed = empty ? Platform::RenameOver(hidden_, path_, why) : Platform::RenameNew(hidden_, path_, why);
    if (!placed && !empty && QFileInfo::exists(path_))
        why = QStringLiteral("outro livro foi criado nesse arquivo enquanto o lote era impresso");
    if (!placed) {
        // Kept: the receipts the batch recorded are in it.
        placed_ = true;
        throw BatchFailure(ExitFailed, QStringLiteral("Livro de recibos ") + QDir::toNativeSeparators(path_) +
                                           QStringLiteral(": o livro novo não pôde ser posto no lugar: ") + why +
                                           QStringLiteral("; os recibos estão registrados em ") +
                                           QDir::toNativeSeparators(hidden_));
    }
    placed_ = true;
    SignalCleanup::Forget(hidden_);
    Platform::SyncFolder(QFileInfo(path_).absolutePath());
}

} // namespace Batch
