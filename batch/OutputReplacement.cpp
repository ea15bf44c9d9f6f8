// The batch's PDF put in place of its target with undo: drawn beside it, renamed over it only once recorded.
#include "batch/OutputReplacement.h"

#include "batch/BatchFailure.h"
#include "batch/Messages.h"
#include "batch/SignalCleanup.h"
#include "platform/DurableFile.h"
#include "platform/FileLock.h"

#include <QDir>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstring>

namespace Batch {

namespace {

const QString Nothing = QStringLiteral("; nada foi gravado nem registrado");

// Qt reports a failed PDF only by what it leaves: a complete file ends with
// its end-of-file marker.
void CheckComplete(const QString& path, const QString& target)
{
    QFile file(path);
    QByteArray tail;
    if (file.open(QIODevice::ReadOnly) && file.size() > 16) {
        file.seek(file.size() - 16);
        tail = file.readAll();
    }
    if (!tail.contains("%%EOF"))
        throw BatchFailure(
            ExitFailed, target + QStringLiteral(": o PDF não pôde ser gravado por inteiro (disco cheio?)") + Nothing);
}

// Where the target's link leads, links followed.
QFileInfo Followed(const QString& target)
{
    // A link is followed: the file it names gets the PDF, and the link stays.
    QFileInfo info(target);
    for (int hops = 0; info.isSymLink() && hops < 40; ++hops)
        info.setFile(info.symLinkTarget());
    // A device or a pipe would be replaced by a file of the same name.
    if (info.exists() && !info.isFile() && !info.isDir())
        throw BatchFailure(ExitFailed, target + QStringLiteral(": não é um arquivo comum") + Nothing);
    // Nor can a folder be: said before anything is drawn or recorded.
    if (info.isDir())
        throw BatchFailure(ExitFailed, target + QStringLiteral(": não foi possível pôr o PDF no lugar: ") +
                                           QString::fromLocal8Bit(std::strerror(EISDIR)) + Nothing);
    return info;
}

} // namespace

OutputReplacement::OutputReplacement(const QString& target)
    : target_(target), info_(Followed(target)), destination_(info_.absoluteFilePath())
{
    // Beside the target, so that putting it in place is a rename. Only its
    // name is kept: a QTemporaryFile holds its file open to the end, and
    // Windows renames no file held so.
    QTemporaryFile made(info_.absolutePath() + QStringLiteral("/.") + info_.fileName() + QStringLiteral(".XXXXXX"));
    made.setAutoRemove(false);
    if (!made.open())
        throw BatchFailure(ExitFailed, target + QStringLiteral(": não foi possível gravar em ") + info_.absolutePath() +
                                           QStringLiteral(": ") + made.errorString());
    partial_ = made.fileName();
    SignalCleanup::AddFile(partial_);
}

OutputReplacement::~OutputReplacement()
{
    hold_.reset();
    if (!kept_)
        QFile::remove(partial_);
}

void OutputReplacement::DrawingFailed(const QString& why) const
{
    QStorageInfo storage(info_.absolutePath());
    const bool full = storage.isValid() && storage.bytesAvailable() < qint64(1024) * 1024;
    throw BatchFailure(ExitFailed,
                       target_ + QStringLiteral(": o PDF não pôde ser gravado") +
                           (full ? QStringLiteral(" (disco cheio)") : QStringLiteral(": ") + WithoutFullStop(why)) +
                           Nothing);
}

void OutputReplacement::Finish()
{
    CheckComplete(partial_, target_);
    // A PDF replaced keeps its permissions (receipts carry CPF numbers:
    // one kept private stays private); a new one gets the usual ones.
    Platform::GivePermissions(partial_, destination_);
    // Data on the disk before anything is told or recorded of it.
    hold_.reset();
    hold_ = std::make_unique<Platform::FileLock>(partial_, true);
    hold_->Sync();
    if (!hold_->Held())
        throw BatchFailure(ExitFailed,
                           target_ + QStringLiteral(": o PDF não pôde ser gravado: ") + hold_->Error() + Nothing);
}

void OutputReplacement::HandOver()
{
    SignalCleanup::Forget(partial_);
}

void OutputReplacement::Keep()
{
    kept_ = true;
}

void OutputReplacement::PutInPlace()
{
    if (QString why; !Platform::RenameOver(partial_, destination_, why))
        throw BatchFailure(
            ExitFailed, target_ +
                            QStringLiteral(": os recibos foram registrados, mas o PDF não pôde ser posto no lugar: ") +
                            why + QStringLiteral("; ele está em ") + QDir::toNativeSeparators(partial_) +
                            QStringLiteral(" e vai para o lugar na próxima vez que o livro de recibos for aberto"));
    Platform::SyncFolder(info_.absolutePath());
}

} // namespace Batch
