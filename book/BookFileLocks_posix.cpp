// SQLite's locks held by the connection's open file: its unix files' fcntl
// calls turned into Linux's open file description locks.
#include "book/BookFileLocks.h"

#include "book/Sqlite.h"

#include <cstdarg>
#include <fcntl.h>

namespace {

#if defined(F_OFD_SETLK)

using Fcntl = int (*)(int, int, ...);
Fcntl original = nullptr;

// A process's POSIX lock goes when any descriptor of the file is closed, by
// anything in the process; a description's lock goes only with its own last
// descriptor, which SQLite alone holds. Both kinds see each other across
// processes, so the batch, sqlite3 and older versions of the program share
// the book as before.
int DescriptionFcntl(int fd, int command, ...)
{
    va_list arguments;
    va_start(arguments, command);
    int described = 0;
    switch (command) {
    case F_SETLK: described = F_OFD_SETLK; break;
    case F_SETLKW: described = F_OFD_SETLKW; break;
    case F_GETLK: described = F_OFD_GETLK; break;
    default: {
        // SQLite's other calls (FD_CLOEXEC, say) take a number, or nothing.
        const long number = va_arg(arguments, long);
        va_end(arguments);
        return original(fd, command, number);
    }
    }
    auto* lock = va_arg(arguments, struct flock*);
    va_end(arguments);
    // A description's lock names no process.
    lock->l_pid = 0;
    return original(fd, described, lock);
}

// Before the program's first connection opens: asked for first by the one
// place that opens books, the library loaded then, not at start-up.
bool Install()
{
    if (Sqlite::Initialize() != SQLITE_OK)
        return false;
    sqlite3_vfs* unix = Sqlite::VfsFind("unix");
    if (!unix || unix->iVersion < 3 || !unix->xGetSystemCall || !unix->xSetSystemCall)
        return false;
    original = reinterpret_cast<Fcntl>(unix->xGetSystemCall(unix, "fcntl"));
    if (!original)
        return false;
    // A probe: the kernel takes description locks (Linux 3.15 and later).
    return unix->xSetSystemCall(unix, "fcntl", reinterpret_cast<sqlite3_syscall_ptr>(&DescriptionFcntl)) == SQLITE_OK;
}

bool Installed()
{
    static const bool installed = Install();
    return installed;
}

#else

bool Installed()
{
    return false;
}

#endif

} // namespace

bool BookFileLocks::HeldByConnection()
{
    return Installed();
}

void BookFileLocks::KeepToProcess(const QString&) {}

bool BookFileLocks::KeptToProcess(const QString&)
{
    return false;
}
