// Files put in place for good on Windows: MoveFileEx written through (replacing or not); NTFS
// keeps names with the data and gives new files their folder's permissions.
#include "platform/DurableFile.h"
#include "platform/SystemMessage.h"

#include <QDir>

#include <cerrno>

#include <windows.h>

namespace Platform {

void SyncFolder(const QString&) {}

bool RenameOver(const QString& from, const QString& to, QString& why)
{
    if (MoveFileExW(QDir::toNativeSeparators(from).toStdWString().c_str(),
                    QDir::toNativeSeparators(to).toStdWString().c_str(),
                    MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return true;
    why = LastError();
    return false;
}

bool RenameNew(const QString& from, const QString& to, QString& why)
{
    if (MoveFileExW(QDir::toNativeSeparators(from).toStdWString().c_str(),
                    QDir::toNativeSeparators(to).toStdWString().c_str(), MOVEFILE_WRITE_THROUGH))
        return true;
    why = LastError();
    return false;
}

void GivePermissions(const QString&, const QString&) {}

bool NoRoomLeft(int error)
{
    return error == ENOSPC;
}

bool LittleRoomIn(const QString& folder, qint64 bytes)
{
    // Asked of the folder itself, which may be a disk mounted in a folder of
    // another: QStorageInfo asks the volume's root, which is not told as
    // one there under Wine, and then says nothing.
    ULARGE_INTEGER available;
    return GetDiskFreeSpaceExW(QDir::toNativeSeparators(folder).toStdWString().c_str(), &available, nullptr, nullptr) &&
           available.QuadPart < quint64(bytes);
}

QString LastError()
{
    return SystemMessage(GetLastError());
}

} // namespace Platform
