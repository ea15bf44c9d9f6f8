// Which file a path names, and whether the program may write there: the
// volume's serial number and the file's index; the file opened for writing
// (a folder: one that exists and is not read-only).
#include "platform/FileAccess.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace Platform {

QString FileIdentity(const QString& path)
{
    if (path.isEmpty())
        return {};
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), 0,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    BY_HANDLE_FILE_INFORMATION information{};
    const bool known = GetFileInformationByHandle(file, &information);
    CloseHandle(file);
    if (!known)
        return {};
    return QStringLiteral("%1:%2")
        .arg(quint64(information.dwVolumeSerialNumber))
        .arg((quint64(information.nFileIndexHigh) << 32) | information.nFileIndexLow);
}

bool MayWrite(const QString& path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return !(GetFileAttributesW(QDir::toNativeSeparators(path).toStdWString().c_str()) & FILE_ATTRIBUTE_READONLY);
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace Platform
