// Files put in place for good on POSIX: rename, fsync of the folder, the mode and umask.
#include "platform/DurableFile.h"

#include <QFile>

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

QString LastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace Platform
