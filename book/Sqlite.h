// SQLite's few calls the book makes itself, looked up in the library when first needed.
#pragma once

#include <sqlite3.h>

// The library is opened on the first call, not when the program starts: the
// window's first paint does not wait for it, and by the time a book is
// opened Qt's SQLite driver loads the same library anyway. On Windows the
// program links it as before.
namespace Sqlite {

// Whether SQLite could be loaded and has every call below.
bool Available();

int Initialize();
sqlite3_vfs* VfsFind(const char* name);
int PrepareV3(sqlite3* connection, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
              const char** tail);
const char* ErrorMessage(sqlite3* connection);
int ExtendedErrorCode(sqlite3* connection);
int Finalize(sqlite3_stmt* statement);
int BindNull(sqlite3_stmt* statement, int index);
int BindInt64(sqlite3_stmt* statement, int index, sqlite3_int64 value);
int BindText16(sqlite3_stmt* statement, int index, const void* text, int bytes);
int Step(sqlite3_stmt* statement);
int Reset(sqlite3_stmt* statement);
int ClearBindings(sqlite3_stmt* statement);

} // namespace Sqlite
