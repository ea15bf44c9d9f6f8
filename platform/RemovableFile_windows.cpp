// A file written through the C library that may be removed while it is
// open: the C library's fopen shares no file for deletion, so the handle
// is opened here with FILE_SHARE_DELETE and given to it. Removed while
// open, the file goes when its last handle is closed.
#include "platform/RemovableFile.h"

#include <QDir>
#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Platform {

std::FILE* CreateRemovable(const std::string& path)
{
    const QString name = QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path)));
    const HANDLE handle =
        CreateFileW(name.toStdWString().c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                    nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle == INVALID_HANDLE_VALUE) {
        switch (GetLastError()) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND: errno = ENOENT; break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION: errno = EACCES; break;
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL: errno = ENOSPC; break;
        default: errno = EIO;
        }
        return nullptr;
    }
    const int descriptor = _open_osfhandle(intptr_t(handle), _O_WRONLY | _O_BINARY);
    if (descriptor < 0) {
        CloseHandle(handle);
        return nullptr;
    }
    std::FILE* file = _fdopen(descriptor, "wb");
    if (!file)
        _close(descriptor);
    return file;
}

} // namespace Platform
