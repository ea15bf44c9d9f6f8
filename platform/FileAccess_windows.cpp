// Which file a path names, and whether the program may write there: the
// volume's serial number and the file's index; the file opened for writing
// (a folder: a file made in it).
#include "platform/FileAccess.h"

#include <QDir>
#include <QFileInfo>

#include <atomic>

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
    if (info.isDir()) {
        // Windows does not honour a folder's read-only mark (Explorer sets
        // it on folders it customized, Documents among them): the folder's
        // rules decide, and what they allow is asked by making a file there,
        // hidden, gone when closed.
        static std::atomic<unsigned> probes = 0;
        for (int attempt = 0; attempt < 8; ++attempt) {
            const QString probe = QDir(path).filePath(
                QStringLiteral(".recibo-probe-%1-%2").arg(GetCurrentProcessId()).arg(probes.fetch_add(1)));
            const HANDLE file = CreateFileW(
                QDir::toNativeSeparators(probe).toStdWString().c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
            if (file != INVALID_HANDLE_VALUE) {
                CloseHandle(file);
                return true;
            }
            if (GetLastError() != ERROR_FILE_EXISTS)
                return false;
        }
        return false;
    }
    HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    CloseHandle(file);
    return true;
}

} // namespace Platform
