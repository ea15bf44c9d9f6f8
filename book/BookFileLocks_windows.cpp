// On Windows SQLite locks through the file's handle: no other handle of the
// process drops its locks.
#include "book/BookFileLocks.h"

bool BookFileLocks::HeldByConnection()
{
    return true;
}
