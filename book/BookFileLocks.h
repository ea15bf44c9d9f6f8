// Whose SQLite's locks on a book file are: the connection's own open file,
// not the whole process.
#pragma once

namespace BookFileLocks {

// True when SQLite's files lock through their own open file descriptions
// (Linux's open file description locks), set up by the first call, which
// comes before the program's first connection opens: closing another descriptor of the book in this process (a file
// dialog sniffing the book's type for its icon, say) then drops none of the
// book's locks, and no other program can delete the journal this one writes
// to. False where the system has no such locks, or SQLite's files are not
// POSIX ones.
bool HeldByConnection();

} // namespace BookFileLocks
