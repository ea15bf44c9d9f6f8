// A file opened for reading only if it is a plain file: a disk file, not a
// pipe, console or device.
#include "platform/PlainFile.h"

#include <QFileInfo>

#include <io.h>
#include <windows.h>

namespace Platform {

std::unique_ptr<QFile> OpenPlainFile(const QString& path)
{
    return OpenPlain(path).file;
}

PlainFileOpened OpenPlain(const QString& path)
{
    PlainFileOpened opened;
    // Windows refuses to open a folder as a file ("Access denied"): it is
    // no plain file, as on Linux.
    if (QFileInfo(path).isDir()) {
        opened.notPlain = true;
        return opened;
    }
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::ReadOnly)) {
        opened.error = file->errorString();
        return opened;
    }
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(file->handle()));
    if (GetFileType(handle) != FILE_TYPE_DISK) {
        opened.notPlain = true;
        return opened;
    }
    opened.file = std::move(file);
    return opened;
}

FileStamp StampOf(int descriptor)
{
    BY_HANDLE_FILE_INFORMATION information{};
    if (!GetFileInformationByHandle(reinterpret_cast<HANDLE>(_get_osfhandle(descriptor)), &information))
        return {};
    const auto both = [](DWORD high, DWORD low) { return (quint64(high) << 32) | low; };
    return {quint64(information.dwVolumeSerialNumber), both(information.nFileIndexHigh, information.nFileIndexLow),
            qint64(both(information.nFileSizeHigh, information.nFileSizeLow)),
            qint64(both(information.ftLastWriteTime.dwHighDateTime, information.ftLastWriteTime.dwLowDateTime)),
            qint64(both(information.ftCreationTime.dwHighDateTime, information.ftCreationTime.dwLowDateTime))};
}

} // namespace Platform
