// SQLite's calls, resolved once from the library loaded at run time.
#include "book/Sqlite.h"

#include <QLibrary>

namespace Sqlite {

namespace {

// Keeps a table of SQLite function pointers and forwards the namespace's calls through it. The
// table is filled on first use: from the linked library on Windows, by symbol name from a library
// loaded at run time elsewhere. It ends up either complete or empty, so one missing symbol turns
// them all off. The wrappers ask Available first, which triggers the load, and give a fixed answer
// of their own rather than call through a null pointer.
struct Calls
{
    // decltype takes only the type from sqlite3.h and never evaluates the name, so these fields
    // alone need no linking against SQLite.
    decltype(&sqlite3_initialize) initialize = nullptr;
    decltype(&sqlite3_vfs_find) vfsFind = nullptr;
    decltype(&sqlite3_prepare_v3) prepareV3 = nullptr;
    decltype(&sqlite3_errmsg) errorMessage = nullptr;
    decltype(&sqlite3_extended_errcode) extendedErrorCode = nullptr;
    decltype(&sqlite3_finalize) finalize = nullptr;
    decltype(&sqlite3_bind_null) bindNull = nullptr;
    decltype(&sqlite3_bind_int64) bindInt64 = nullptr;
    decltype(&sqlite3_bind_text16) bindText16 = nullptr;
    decltype(&sqlite3_step) step = nullptr;
    decltype(&sqlite3_reset) reset = nullptr;
    decltype(&sqlite3_clear_bindings) clearBindings = nullptr;

    // A pointer added above has to be tested here too, or a library without that symbol would pass
    // and the wrapper would call null.
    bool Complete() const
    {
        return initialize && vfsFind && prepareV3 && errorMessage && extendedErrorCode && finalize && bindNull &&
               bindInt64 && bindText16 && step && reset && clearBindings;
    }
};

// Loaded once, from whichever thread asks first; never unloaded, since Qt's
// driver shares it.
const Calls& Loaded()
{
    // The language runs this initializer once even when threads race for it. A failed load is kept
    // as well: the empty table stays until the process ends.
    static const Calls calls = [] {
        Calls found;
#ifdef Q_OS_WIN
        // Filled by position, so the order must follow the fields of Calls. Step, reset, finalize
        // and clear_bindings share one signature, so the compiler would accept them swapped.
        found = {&sqlite3_initialize,       &sqlite3_vfs_find, &sqlite3_prepare_v3, &sqlite3_errmsg,
                 &sqlite3_extended_errcode, &sqlite3_finalize, &sqlite3_bind_null,  &sqlite3_bind_int64,
                 &sqlite3_bind_text16,      &sqlite3_step,     &sqlite3_reset,      &sqlite3_clear_bindings};
#else
        // The pointers outlive this local object: QLibrary's destructor does not unload the
        // library.
        QLibrary library(QStringLiteral("sqlite3"), 0);
        if (!library.load())
            return found;
        // A symbol not found resolves to null and is caught by Complete below.
        auto get = [&library](auto& call, const char* name) {
            call = reinterpret_cast<std::remove_reference_t<decltype(call)>>(library.resolve(name));
        };
        get(found.initialize, "sqlite3_initialize");
        get(found.vfsFind, "sqlite3_vfs_find");
        get(found.prepareV3, "sqlite3_prepare_v3");
        get(found.errorMessage, "sqlite3_errmsg");
        get(found.extendedErrorCode, "sqlite3_extended_errcode");
        get(found.finalize, "sqlite3_finalize");
        get(found.bindNull, "sqlite3_bind_null");
        get(found.bindInt64, "sqlite3_bind_int64");
        get(found.bindText16, "sqlite3_bind_text16");
        get(found.step, "sqlite3_step");
        get(found.reset, "sqlite3_reset");
        get(found.clearBindings, "sqlite3_clear_bindings");
#endif
        return found.Complete() ? found : Calls{};
    }();
    return calls;
}

} // namespace

bool Available()
{
    return Loaded().Complete();
}

int Initialize()
{
    return Available() ? Loaded().initialize() : SQLITE_ERROR;
}

sqlite3_vfs* VfsFind(const char* name)
{
    return Available() ? Loaded().vfsFind(name) : nullptr;
}

int PrepareV3(sqlite3* connection, const char* sql, int bytes, unsigned int flags, sqlite3_stmt** statement,
              const char** tail)
{
    // The statement is nulled so that a caller may pass it to Finalize after a failure, as
    // SqliteInsert::Prepare does.
    if (!Available()) {
        *statement = nullptr;
        return SQLITE_ERROR;
    }
    return Loaded().prepareV3(connection, sql, bytes, flags, statement, tail);
}

const char* ErrorMessage(sqlite3* connection)
{
    return Available() ? Loaded().errorMessage(connection) : "SQLite could not be loaded";
}

int ExtendedErrorCode(sqlite3* connection)
{
    return Available() ? Loaded().extendedErrorCode(connection) : SQLITE_ERROR;
}

int Finalize(sqlite3_stmt* statement)
{
    // Without the library PrepareV3 made no statement, so there is nothing to free and that counts
    // as success.
    return Available() ? Loaded().finalize(statement) : SQLITE_OK;
}

int BindNull(sqlite3_stmt* statement, int index)
{
    return Available() ? Loaded().bindNull(statement, index) : SQLITE_ERROR;
}

int BindInt64(sqlite3_stmt* statement, int index, sqlite3_int64 value)
{
    return Available() ? Loaded().bindInt64(statement, index, value) : SQLITE_ERROR;
}

int BindText16(sqlite3_stmt* statement, int index, const void* text, int bytes)
{
    // SQLITE_TRANSIENT makes SQLite copy the text before returning, so the caller's buffer may go
    // at once. The length is in bytes, not characters.
    return Available() ? Loaded().bindText16(statement, index, text, bytes, SQLITE_TRANSIENT) : SQLITE_ERROR;
}

int Step(sqlite3_stmt* statement)
{
    // SQLITE_ERROR is neither SQLITE_ROW nor SQLITE_DONE, so a caller testing for either sees a
    // failure.
    return Available() ? Loaded().step(statement) : SQLITE_ERROR;
}

int Reset(sqlite3_stmt* statement)
{
    return Available() ? Loaded().reset(statement) : SQLITE_ERROR;
}

int ClearBindings(sqlite3_stmt* statement)
{
    return Available() ? Loaded().clearBindings(statement) : SQLITE_ERROR;
}

} // namespace Sqlite
