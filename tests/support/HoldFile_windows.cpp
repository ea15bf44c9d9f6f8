// A file kept to itself on Windows: opened with no share mode, for as long as the process lives.
#include "tests/support/HoldFile.h"

#include <QDir>

#include <windows.h>

QString HoldAlone(const QString& path)
{
    // Left open: the system closes it when the process ends.
    const HANDLE file = CreateFileW(QDir::toNativeSeparators(path).toStdWString().c_str(), GENERIC_READ, 0, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE)
        return {};
    return QStringLiteral("CreateFile failed with error %1").arg(GetLastError());
}
