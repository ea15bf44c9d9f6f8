// One insert prepared straight on SQLite, on the connection Qt SQL opened for a file: a batch's staged rows.
#pragma once

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <memory>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// Tens of thousands of staged rows through Qt SQL's binding cost more than
// drawing their pages; SQLite's own calls do it at a fraction. Used on the
// connection's own thread only, between the store's other statements, like
// any query of the store's.
class SqliteInsert
{
public:
    // Null when db is not an open SQLite connection, or SQLite refuses the
    // statement (error says why).
    static std::unique_ptr<SqliteInsert> Prepare(const QSqlDatabase& db, const QString& sql, QSqlError& error);
    // Before Qt closes the connection, which a statement left open keeps busy.
    ~SqliteInsert();
    SqliteInsert(const SqliteInsert&) = delete;
    SqliteInsert& operator=(const SqliteInsert&) = delete;

    // One row, its values in the placeholders' order; false when SQLite
    // refused it (Error says why).
    bool Run(const std::vector<QVariant>& values);
    // SQLite's words and code for what it refused last.
    QSqlError Error() const;

private:
    SqliteInsert(sqlite3* connection, sqlite3_stmt* insert) : connection_(connection), insert_(insert) {}

    sqlite3* connection_;
    sqlite3_stmt* insert_;
};
