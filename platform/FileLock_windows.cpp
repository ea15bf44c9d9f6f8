// A lock on a file that other processes of the program see: LockFileEx on a
// byte far beyond the file's end, so that its content stays readable.
#include "platform/FileLock.h"
#include "platform/SystemMessage.h"

#include <QDir>

#include <windows.h>

namespace Platform {

FileLock::FileLock(const QString& path, bool wait)
{
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // Written to when it may be, for FlushFileBuffers; else read.
    const auto openAs = [&](DWORD access) {
        return CreateFileW(name.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    };
    HANDLE file = openAs(GENERIC_READ | GENERIC_WRITE);
    writable_ = file != INVALID_HANDLE_VALUE;
    if (!writable_)
        file = openAs(GENERIC_READ);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = SystemMessage(GetLastError());
        return;
    }
    handle_ = reinterpret_cast<qintptr>(file);
    opened_ = true;
    OVERLAPPED at{};
    at.OffsetHigh = 0x40000000;
    if (LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY), 0, 1, 0, &at))
        held_ = true;
    else
        error_ = SystemMessage(GetLastError());
}

FileLock::~FileLock()
{
    if (handle_ != -1)
        CloseHandle(reinterpret_cast<HANDLE>(handle_));
}

void FileLock::Sync()
{
    if (handle_ != -1 && writable_)
        FlushFileBuffers(reinterpret_cast<HANDLE>(handle_));
}

} // namespace Platform
