// Where the user's own data files of programs live: the roaming application
// data folder (%APPDATA%).
#include "platform/DataFolder.h"

#include <QDir>
#include <QStandardPaths>

#include <shlobj.h>
#include <windows.h>

namespace Platform {

QString UserDataFolder()
{
    // XDG_DATA_HOME, when a Unix-like environment sets it (MSYS2, Cygwin, a
    // test's own folder), as the same program there reads it.
    if (const QString xdg = qEnvironmentVariable("XDG_DATA_HOME"); !xdg.isEmpty())
        return QDir::fromNativeSeparators(xdg);
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_RoamingAppData, KF_FLAG_CREATE, nullptr, &path)))
        folder = QDir::fromNativeSeparators(QString::fromWCharArray(path));
    CoTaskMemFree(path);
    return folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) : folder;
}

} // namespace Platform
