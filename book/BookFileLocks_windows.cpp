// On Windows SQLite locks through the file's handle: no other handle of the
// process drops its locks. A book kept to the process is opened so that it
// may be removed while open.
#include "book/BookFileLocks.h"

#include "book/Sqlite.h"

#include <QDir>
#include <QMutex>
#include <QStringList>

#include <windows.h>

namespace {

QMutex keptMutex;
QStringList kept; // native paths

using CreateFileCall = HANDLE(WINAPI*)(LPCWSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES, DWORD, DWORD, HANDLE);
CreateFileCall original = nullptr;

// The book itself, or a file SQLite keeps beside it ("-wal", "-journal").
bool OfKeptBook(const QString& name)
{
    const QMutexLocker lock(&keptMutex);
    for (const QString& book : kept)
        if (name.startsWith(book, Qt::CaseInsensitive) && (name.size() == book.size() || name.at(book.size()) == u'-'))
            return true;
    return false;
}

HANDLE WINAPI SharingRemoval(LPCWSTR name, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD creation,
                             DWORD flags, HANDLE model)
{
    if (name && OfKeptBook(QString::fromWCharArray(name)))
        share |= FILE_SHARE_DELETE;
    return original(name, access, share, security, creation, flags, model);
}

// Before the program's first connection opens, as the POSIX side's: SQLite
// lets a program replace the system calls its files are made with.
bool Install()
{
    if (Sqlite::Initialize() != SQLITE_OK)
        return false;
    sqlite3_vfs* win32 = Sqlite::VfsFind("win32");
    if (!win32 || win32->iVersion < 3 || !win32->xGetSystemCall || !win32->xSetSystemCall)
        return false;
    original = reinterpret_cast<CreateFileCall>(win32->xGetSystemCall(win32, "CreateFileW"));
    return original && win32->xSetSystemCall(win32, "CreateFileW",
                                             reinterpret_cast<sqlite3_syscall_ptr>(&SharingRemoval)) == SQLITE_OK;
}

bool Installed()
{
    static const bool installed = Install();
    return installed;
}

} // namespace

bool BookFileLocks::HeldByConnection()
{
    static_cast<void>(Installed());
    return true;
}

void BookFileLocks::KeepToProcess(const QString& path)
{
    const QMutexLocker lock(&keptMutex);
    kept.append(QDir::toNativeSeparators(path));
}

bool BookFileLocks::KeptToProcess(const QString& path)
{
    return Installed() && OfKeptBook(QDir::toNativeSeparators(path));
}
