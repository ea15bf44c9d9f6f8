// Whether this test process still has a book file open as SQLite keeps it while a connection is open.
#pragma once

#include <QString>
#include <QStringList>

// Whether the book is locked as SQLite locks it for as long as a connection
// of this process is open on it (in WAL mode, a reader's lock that never
// goes while the connection lives): on Linux a lock of this process's own,
// or of one of its open files, in the system's table of locks; on Windows,
// where locks name no process, a lock no other handle may take now (the
// test makes sure no other program has the book open then).
bool HoldsTheBook(const QString& book);

// The book's journals that this process still writes to but that are gone
// from its folder (another program took the book for unused and removed
// them): on Linux the process's open files whose names end in
// "(deleted)"; on Windows, where a file open without leave to delete stays
// in its folder, the WAL's two files missing beside a book that is held.
QStringList JournalsGone(const QString& book);
