// The batch's PDF put in place of its target with undo: drawn beside it, renamed over it only once recorded.
#include "batch/OutputReplacement.h"

#include "batch/BatchFailure.h"
#include "batch/Messages.h"
#include "batch/SignalCleanup.h"

#include <QDir>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Batch {

namespace {

const QString Nothing = QStringLiteral("; nada foi gravado nem registrado");

// Data and name on the disk before anything is told or recorded of them.
void SyncFile(int fd)
{
    if (fd >= 0)
        fsync(fd);
}

void SyncFolder(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    SyncFile(fd);
    if (fd >= 0)
        close(fd);
}

// The new file gets the permissions any new file of the user gets.
void GiveUsualPermissions(const QString& path)
{
    const mode_t mask = umask(0);
    umask(mask);
    chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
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

// Whether the file ends as a complete PDF does.
bool Complete(const QString& path)
{
    QFile file(path);
    QByteArray tail;
    if (file.open(QIODevice::ReadOnly) && file.size() > 16) {
        file.seek(file.size() - 16);
        tail = file.readAll();
    }
    return tail.contains("%%EOF");
}

// Whether a batch still running holds the file: each holds its partial
// file from the moment it is made until it ends. A file that is gone is
// nobody's.
bool Held(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool held = flock(fd, LOCK_EX | LOCK_NB) != 0;
    close(fd);
    return held;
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
    const QStringList names =
        folder.entryList({partialPrefix + QStringLiteral("*"), u'.' + partialPrefix + QStringLiteral("*")},
                         QDir::Files | QDir::Hidden | QDir::System);
    const auto partialName = [&](const QString& name) {
        return name.size() == partialPrefix.size() + 6 && name.startsWith(partialPrefix);
    };
    for (const QString& name : names) {
        if (!partialName(name) || Held(folder.filePath(name)))
            continue;
        if (complete || !Complete(folder.filePath(name)))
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

// Qt reports a failed PDF only by what it leaves: a complete file ends with
// its end-of-file marker.
void CheckComplete(const QString& path, const QString& target)
{
    if (!Complete(path))
        throw BatchFailure(
            ExitFailed, target + QStringLiteral(": o PDF não pôde ser gravado por inteiro (disco cheio?)") + Nothing);
}

} // namespace

OutputReplacement::OutputReplacement(const QString& target)
    : target_(target), info_(Followed(target)), destination_(info_.absoluteFilePath()),
      // Beside the target, so that putting it in place is a rename.
      partial_(info_.absolutePath() + QStringLiteral("/.") + info_.fileName() + QStringLiteral(".XXXXXX"))
{
    RemoveLeftovers(info_, false);
    // Held from the moment it is made, so that another batch never takes it
    // for a leftover; made again if one did between.
    for (int attempt = 0; attempt < 10 && hold_ < 0; ++attempt) {
        if (attempt > 0) {
            partial_.remove();
            partial_.setFileTemplate(info_.absolutePath() + QStringLiteral("/.") + info_.fileName() +
                                     QStringLiteral(".XXXXXX"));
        }
        if (!partial_.open())
            throw BatchFailure(ExitFailed, target + QStringLiteral(": não foi possível gravar em ") +
                                               info_.absolutePath() + QStringLiteral(": ") + partial_.errorString());
        const int fd = open(QFile::encodeName(partial_.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        struct stat status
        {
        };
        if (fd >= 0 && flock(fd, LOCK_EX) == 0 && fstat(fd, &status) == 0 && status.st_nlink > 0)
            hold_ = fd;
        else if (fd >= 0)
            close(fd);
        partial_.close();
    }
    if (hold_ < 0)
        throw BatchFailure(ExitFailed,
                           target + QStringLiteral(": não foi possível gravar em ") + info_.absolutePath() + Nothing);
    SignalCleanup::AddFile(partial_.fileName());
}

OutputReplacement::~OutputReplacement()
{
    if (hold_ >= 0)
        close(hold_);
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
    CheckComplete(partial_.fileName(), target_);
    // A PDF replaced keeps its permissions (receipts carry CPF numbers:
    // one kept private stays private); a new one gets the usual ones.
    if (struct stat existing{}; stat(QFile::encodeName(destination_).constData(), &existing) == 0)
        chmod(QFile::encodeName(partial_.fileName()).constData(), existing.st_mode & 07777);
    else
        GiveUsualPermissions(partial_.fileName());
    // The file held since it was made, unless the drawing put another in its place.
    struct stat held
    {
    };
    struct stat now
    {
    };
    if (fstat(hold_, &held) != 0 || stat(QFile::encodeName(partial_.fileName()).constData(), &now) != 0 ||
        held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
        const int fd = open(QFile::encodeName(partial_.fileName()).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) {
            const int error = errno;
            if (fd >= 0)
                close(fd);
            throw BatchFailure(ExitFailed, target_ + QStringLiteral(": o PDF não pôde ser gravado: ") +
                                               QString::fromLocal8Bit(std::strerror(error)) + Nothing);
        }
        close(hold_);
        hold_ = fd;
    }
    SyncFile(hold_);
}

void OutputReplacement::HandOver()
{
    SignalCleanup::Forget(partial_.fileName());
}

void OutputReplacement::Keep()
{
    partial_.setAutoRemove(false);
}

void OutputReplacement::PutInPlace()
{
    if (std::rename(QFile::encodeName(partial_.fileName()).constData(), QFile::encodeName(destination_).constData()) !=
        0)
        throw BatchFailure(
            ExitFailed,
            target_ + QStringLiteral(": os recibos foram registrados, mas o PDF não pôde ser posto no lugar: ") +
                QString::fromLocal8Bit(std::strerror(errno)) + QStringLiteral("; ele está em ") + partial_.fileName() +
                QStringLiteral(" e vai para o lugar na próxima vez que o livro de recibos for aberto"));
    SyncFolder(info_.absolutePath());
    // The target is newer than anything a killed batch left for it.
    RemoveLeftovers(info_, true);
}

} // namespace Batch
