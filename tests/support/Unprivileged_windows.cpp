// On Windows a read-only file binds every user, the administrator too: the test acts on files as itself. Wine run
// as root lets root write one, as POSIX does: there the check cannot be made.
#include "tests/support/Unprivileged.h"

#include <QDir>
#include <QFile>

#include <windows.h>

struct Unprivileged::Saved
{
};

Unprivileged::Unprivileged(const QString& folder)
{
    const QString probe = QDir(folder).filePath(QStringLiteral("read-only-probe"));
    QFile file(probe);
    if (!file.open(QIODevice::WriteOnly)) {
        problem_ = probe + QStringLiteral(": ") + file.errorString();
        return;
    }
    file.close();
    const std::wstring name = QDir::toNativeSeparators(probe).toStdWString();
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_READONLY);
    const HANDLE written = CreateFileW(name.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                       OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (written != INVALID_HANDLE_VALUE) {
        CloseHandle(written);
        problem_ = QStringLiteral("this user may write read-only files here (Wine run as root)");
    }
    SetFileAttributesW(name.c_str(), FILE_ATTRIBUTE_NORMAL);
    DeleteFileW(name.c_str());
}

Unprivileged::~Unprivileged() = default;
