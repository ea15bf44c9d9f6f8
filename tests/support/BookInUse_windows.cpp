// The book in use, asked of Windows' own locks: SQLite's reader's lock tried
// through a handle of the test's own, which any other handle's lock refuses.
#include "tests/support/BookInUse.h"

#include <QDir>
#include <QFileInfo>

#include <windows.h>

namespace {

// Where SQLite's Windows side takes a reader's lock: the bytes after its
// pending byte, at 1 GiB, far past the data of a book.
constexpr DWORD SharedFirst = 0x40000002;
constexpr DWORD SharedSize = 510;

} // namespace

bool HoldsTheBook(const QString& book)
{
    const std::wstring name = QDir::toNativeSeparators(book).toStdWString();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    OVERLAPPED at{};
    at.Offset = SharedFirst;
    // Taken and let go at once when no connection reads the book; a
    // connection asking meanwhile waits its busy timeout, as for a writer.
    const bool free = LockFileEx(file, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, SharedSize, 0, &at) != 0;
    const DWORD error = free ? ERROR_SUCCESS : GetLastError();
    if (free)
        UnlockFileEx(file, 0, SharedSize, 0, &at);
    CloseHandle(file);
    return !free && error == ERROR_LOCK_VIOLATION;
}

QStringList JournalsGone(const QString& book)
{
    QStringList gone;
    if (!HoldsTheBook(book))
        return gone;
    for (const QString& end : {QStringLiteral("-wal"), QStringLiteral("-shm")})
        if (!QFileInfo::exists(book + end))
            gone << book + end;
    return gone;
}
