// A lock on a file that other processes of the program see: flock.
#include "platform/FileLock.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Platform {

FileLock::FileLock(const QString& path, bool wait)
{
    // Read-only is enough for flock and fsync, so a file without write permission can be locked
    // too.
    const int fd = open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        error_ = QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    handle_ = fd;
    opened_ = true;
    // On failure the file stays open: Opened() is true, Held() false.
    if (flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB) == 0)
        held_ = true;
    else
        error_ = QString::fromLocal8Bit(std::strerror(errno));
}

FileLock::~FileLock()
{
    // Closing the descriptor also releases the flock; no unlock is needed.
    if (handle_ >= 0)
        close(int(handle_));
}

void FileLock::Sync()
{
    if (handle_ >= 0)
        fsync(int(handle_));
}

} // namespace Platform
