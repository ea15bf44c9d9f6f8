// One insert prepared straight on SQLite: its values bound by SQLite's own calls.
#include "book/SqliteInsert.h"

#include <QSqlDriver>

#include <sqlite3.h>

std::unique_ptr<SqliteInsert> SqliteInsert::Prepare(const QSqlDatabase& db, const QString& sql, QSqlError& error)
{
    if (!db.isOpen() || !db.driver())
        return nullptr;
    const QVariant handle = db.driver()->handle();
    if (qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    sqlite3* connection = *static_cast<sqlite3* const*>(handle.constData());
    if (!connection)
        return nullptr;
    sqlite3_stmt* insert = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v3(connection, text.constData(), int(text.size()), SQLITE_PREPARE_PERSISTENT, &insert,
                           nullptr) != SQLITE_OK) {
        error = QSqlError(QStringLiteral("Unable to prepare statement"), QString::fromUtf8(sqlite3_errmsg(connection)),
                          QSqlError::StatementError, QString::number(sqlite3_extended_errcode(connection)));
        sqlite3_finalize(insert);
        return nullptr;
    }
    return std::unique_ptr<SqliteInsert>(new SqliteInsert(connection, insert));
}

SqliteInsert::~SqliteInsert()
{
    sqlite3_finalize(insert_);
}

bool SqliteInsert::Run(const std::vector<QVariant>& values)
{
    int bound = SQLITE_OK;
    for (int i = 0; i < int(values.size()) && bound == SQLITE_OK; ++i) {
        const QVariant& value = values[std::size_t(i)];
        if (value.isNull())
            bound = sqlite3_bind_null(insert_, i + 1);
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            bound = sqlite3_bind_int64(insert_, i + 1, value.toLongLong());
        else {
            const QString text = value.toString();
            // Copied by SQLite: the text lives only as long as this loop.
            bound = sqlite3_bind_text16(insert_, i + 1, text.utf16(), int(text.size() * sizeof(char16_t)),
                                        SQLITE_TRANSIENT);
        }
    }
    const int stepped = bound == SQLITE_OK ? sqlite3_step(insert_) : bound;
    sqlite3_reset(insert_);
    sqlite3_clear_bindings(insert_);
    return stepped == SQLITE_DONE;
}

QSqlError SqliteInsert::Error() const
{
    return QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(sqlite3_errmsg(connection_)),
                     QSqlError::StatementError, QString::number(sqlite3_extended_errcode(connection_)));
}
