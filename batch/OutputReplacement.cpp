// The batch's PDF put in place of its target with undo: drawn beside it, renamed over it only once recorded.
#include "batch/OutputReplacement.h"

#include "batch/BatchFailure.h"
#include "batch/Messages.h"
#include "batch/SignalCleanup.h"
#include "platform/DurableFile.h"
#include "platform/FileLock.h"
#include "report/QuickRep.h"

#include <QDir>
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
    if (!IsCompletePdf(path))
        throw BatchFailure(
            ExitFailed, target + QStringLiteral(": o PDF não pôde ser gravado por inteiro (disco cheio?)") + Nothing);
}

// Whether a batch still running holds the file: each holds its partial
// file from the moment it is made until it ends. A file that is gone is
// nobody's.
bool Held(const QString& path)
{
    const Platform::FileLock probe(path, false);
    return probe.Opened() && !probe.Held();
}

// What batches killed outright left beside the target: partial files
// (".NAME.XXXXXX") and the slices drawn for them (".PARTIAL.XXXXXX"), those
// no running batch holds. A complete partial file may be a book's to put in
// place (its note says so): it is left, unless the target has just been
// replaced by a newer PDF, which it would only put back out of date.
void RemoveLeftovers(const QFileInfo& target, bool complete)
{
    const QString partialPrefix = u'.' + target.fileName() + u'.';
    const QDir folder = target.absoluteDir();
    // Plain files only: a pipe of such a name would wait for ever when opened.
    const QStringList names = folder.entryList(
        {partialPrefix + QStringLiteral("*"), u'.' + partialPrefix + QStringLiteral("*")}, QDir::Files | QDir::Hidden);
    const auto partialName = [&](const QString& name) {
        return name.size() == partialPrefix.size() + 6 && name.startsWith(partialPrefix);
    };
    for (const QString& name : names) {
        if (!partialName(name) || Held(folder.filePath(name)))
            continue;
        if (complete || !IsCompletePdf(folder.filePath(name)))
            QFile::remove(folder.filePath(name));
    }
    for (const QString& name : names) {
        // A slice: "." + its partial file's name + "." + six letters.
        const QString partial = name.mid(1, partialPrefix.size() + 6);
        if (name.size() != 1 + partial.size() + 7 || name[0] != u'.' || !partialName(partial) ||
            name[1 + partial.size()] != u'.')
            continue;
        if (!Held(folder.filePath(partial)))
            QFile::remove(folder.filePath(name));
    }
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
    RemoveLeftovers(info_, false);
    // Beside the target, so that putting it in place is a rename. Only its
    // name is kept: a QTemporaryFile holds its file open to the end, and
    // Windows renames no file held so. Held from the moment it is made, so
    // that another batch never takes it for a leftover; made again if one
    // did between.
    for (int attempt = 0; attempt < 10 && !(hold_ && hold_->Held()); ++attempt) {
        if (attempt > 0) {
            hold_.reset();
            QFile::remove(partial_);
        }
        QTemporaryFile made(info_.absolutePath() + QStringLiteral("/.") + info_.fileName() + QStringLiteral(".XXXXXX"));
        made.setAutoRemove(false);
        if (!made.open())
            throw BatchFailure(ExitFailed, target + QStringLiteral(": não foi possível gravar em ") +
                                               info_.absolutePath() + QStringLiteral(": ") + made.errorString());
        partial_ = made.fileName();
        hold_ = std::make_unique<Platform::FileLock>(partial_, true);
        if (!QFileInfo::exists(partial_))
            hold_.reset();
    }
    if (!hold_ || !hold_->Held())
        throw BatchFailure(ExitFailed,
                           target + QStringLiteral(": não foi possível gravar em ") + info_.absolutePath() + Nothing);
    SignalCleanup::AddFile(partial_);
}

OutputReplacement::~OutputReplacement()
{
    hold_.reset();
    if (!kept_)
        QFile::remove(partial_);
}

void OutputReplacement::DrawingFailed(const QString& why, bool diskFull) const
{
    const bool full = diskFull || Platform::LittleRoomIn(info_.absolutePath(), qint64(1024) * 1024);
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
    // Data on the disk before anything is told or recorded of it, through
    // the file held since it was made: let go, even for a moment, another
    // batch could take it for a leftover.
    if (!hold_ || !hold_->Held()) {
        hold_.reset();
        hold_ = std::make_unique<Platform::FileLock>(partial_, true);
    }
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
    // The target is newer than anything a killed batch left for it.
    RemoveLeftovers(info_, true);
}

} // namespace Batch
