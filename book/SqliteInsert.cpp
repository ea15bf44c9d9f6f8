// One insert prepared straight on SQLite: its values bound by SQLite's own calls.
#include "book/SqliteInsert.h"

#include "book/Sqlite.h"

#include <QSqlDriver>

// Runs one prepared insert for row after row on a connection Qt SQL owns. Prepare borrows the
// sqlite3 handle from Qt's driver and returns an object holding the compiled statement, Run binds
// and steps it once per row, and the destructor finalizes it but leaves the connection open. Error
// reads the connection's latest state, so ask it right after a failed Run, before another
// statement uses the connection.
std::unique_ptr<SqliteInsert> SqliteInsert::Prepare(const QSqlDatabase& db, const QString& sql, QSqlError& error)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    // The cast below is valid only for this handle type. This return, like the other early ones,
    // leaves error untouched.
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return nullptr;
    sqlite3_stmt* insert = nullptr;
    const QByteArray text = sql.toUtf8();
    if (Sqlite::PrepareV3(connection, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &insert,
                          nullptr) != SQLITE_OK) {
        // Read before Finalize, while the connection still reports the failed prepare.
        error = QSqlError(QStringLiteral("Unable to prepare statement"),
                          QString::fromUtf8(Sqlite::ErrorMessage(connection)), QSqlError::StatementError,
                          QString::number(Sqlite::ExtendedErrorCode(connection)));
        Sqlite::Finalize(insert);
        return nullptr;
    }
    return std::unique_ptr<SqliteInsert>(new SqliteInsert(connection, insert));
}

SqliteInsert::~SqliteInsert()
{
    Sqlite::Finalize(insert_);
}

bool SqliteInsert::Run(const std::vector<QVariant>& values)
{
    int bound = SQLITE_OK;
    // SQLite numbers placeholders from 1, so values[0] goes to placeholder 1. The first refused
    // bind ends the loop.
    for (int i = 0; i < int(values.size()) && bound == SQLITE_OK; ++i) {
        const QVariant& value = values[std::size_t(i)];
        if (value.isNull())
            bound = Sqlite::BindNull(insert_, i + 1);
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            bound = Sqlite::BindInt64(insert_, i + 1, value.toLongLong());
        else {
            // The size is passed in bytes: four UTF-16 units make 8.
            const QString text = value.toString();
            // Copied by SQLite: the text lives only as long as this loop.
            bound = Sqlite::BindText16(insert_, i + 1, text.utf16(), int(text.size() * sizeof(char16_t)));
        }
    }
    // After a failed bind the row is not stepped, and the bind's code stands in as the result.
    const int stepped = bound == SQLITE_OK ? Sqlite::Step(insert_) : bound;
    // Done after failures too, so the next row starts with a statement ready to bind and no values
    // left from this one.
    Sqlite::Reset(insert_);
    Sqlite::ClearBindings(insert_);
    return stepped == SQLITE_DONE;
}

QSqlError SqliteInsert::Error() const
{
    return QSqlError(QStringLiteral("Unable to execute statement"),
                     QString::fromUtf8(Sqlite::ErrorMessage(connection_)), QSqlError::StatementError,
                     QString::number(Sqlite::ExtendedErrorCode(connection_)));
}
