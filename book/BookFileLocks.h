// Whose SQLite's locks on a book file are: the connection's own open file,
// not the whole process.
#pragma once

#include <QString>

namespace BookFileLocks {

// True when SQLite's files lock through their own open file descriptions
// (Linux's open file description locks), set up by the first call, which
// comes before the program's first connection opens: closing another descriptor of the book in this process (a file
// dialog sniffing the book's type for its icon, say) then drops none of the
// book's locks, and no other program can delete the journal this one writes
// to. False where the system has no such locks, or SQLite's files are not
// POSIX ones.
bool HeldByConnection();

// The book at path is this process's alone from before it is opened (a
// batch's new book under its hidden name, which no other program opens):
// the program may remove it, and what SQLite keeps beside it, while it is
// still open, as the end of a batch by its console does. Windows removes no
// open file whose opener did not allow it, nor a file mapped in memory:
// there SQLite opens these files allowing it, and keeps the book's shared
// memory in the process. Elsewhere an open file is removed anyway.
void KeepToProcess(const QString& path);
// Whether the book at path was kept so, and is to be held by one connection
// alone (SQLite's exclusive locking).
bool KeptToProcess(const QString& path);

} // namespace BookFileLocks
