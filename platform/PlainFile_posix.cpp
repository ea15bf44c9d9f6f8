// A file opened for reading only if it is a plain file: opened without
// waiting, then asked.
#include "platform/PlainFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

std::unique_ptr<QFile> OpenPlainFile(const QString& path)
{
    return OpenPlain(path).file;
}

PlainFileOpened OpenPlain(const QString& path)
{
    PlainFileOpened opened;
    // Opened without waiting: a named pipe would wait for a writer for ever.
    const int descriptor = open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (descriptor < 0) {
        // Qt's words for why (no such file, no permission): a name that
        // cannot be opened so is no pipe that could wait.
        QFile named(path);
        named.open(QIODevice::ReadOnly);
        opened.error = named.errorString();
        return opened;
    }
    struct stat status
    {
    };
    if (fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        close(descriptor);
        opened.notPlain = true;
        return opened;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        close(descriptor);
        opened.error = file->errorString();
        return opened;
    }
    opened.file = std::move(file);
    return opened;
}

FileStamp StampOf(int descriptor)
{
    struct stat status
    {
    };
    if (fstat(descriptor, &status) != 0)
        return {};
    return {quint64(status.st_dev), quint64(status.st_ino), qint64(status.st_size),
            qint64(status.st_mtim.tv_sec) * 1000000000 + status.st_mtim.tv_nsec,
            qint64(status.st_ctim.tv_sec) * 1000000000 + status.st_ctim.tv_nsec};
}

} // namespace Platform
