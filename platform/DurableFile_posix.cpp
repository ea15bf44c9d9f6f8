// Files put in place for good on POSIX: rename (renameat2 where none may be replaced), fsync of the folder, the mode
// and umask.
#include "platform/DurableFile.h"

#include <QFile>
#include <QStorageInfo>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

void SyncFolder(const QString& path)
{
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);
        close(fd);
    }
}

bool RenameOver(const QString& from, const QString& to, QString& why)
{
    if (std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    why = LastError();
    return false;
}

bool RenameNew(const QString& from, const QString& to, QString& why)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // A file system that cannot refuse to replace in a rename (some shared
    // ones): a second name, which never replaces one, and the first removed.
    if (errno == EINVAL && link(source.constData(), target.constData()) == 0) {
        unlink(source.constData());
        return true;
    }
    why = LastError();
    return false;
}

void GivePermissions(const QString& path, const QString& like)
{
    // A PDF replaced keeps its permissions (receipts carry CPF numbers: one
    // kept private stays private); a new one gets the usual ones.
    if (struct stat existing{}; stat(QFile::encodeName(like).constData(), &existing) == 0) {
        chmod(QFile::encodeName(path).constData(), existing.st_mode & 07777);
        return;
    }
    const mode_t mask = umask(0);
    umask(mask);
    chmod(QFile::encodeName(path).constData(), 0666 & ~mask);
}

bool NoRoomLeft(int error)
{
    return error == ENOSPC || error == EDQUOT;
}

bool LittleRoomIn(const QString& folder, qint64 bytes)
{
    const QStorageInfo disk(folder);
    return disk.isValid() && disk.bytesAvailable() < bytes;
}

QString LastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace Platform
