// A batch's rows written into the file's staging table on a thread of their own while the pages are drawn.
#pragma once

#include "record/Receipt.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <QVariant>

#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

// The batch's own process feeds the drawing processes and joins their PDF;
// staging tens of thousands of rows beside that kept it busy and the pages
// waiting. Here the rows go in through SQLite directly, on the connection
// Qt SQL opened for the file, from a thread of their own. Nothing else may
// use the connection until Drain returns: the store drains before any
// other statement.
class StagingThread
{
public:
    // The values of one row, in the insert's placeholders' order.
    using Values = std::function<std::vector<QVariant>(const Receipt& receipt, qint64 row)>;

    // Null when db is not an open SQLite connection, or SQLite refuses the
    // insert (error says why).
    static std::unique_ptr<StagingThread> Start(const QSqlDatabase& db, const QString& insertSql, Values values,
                                                QSqlError& error);
    // Stops, the rows not yet in rolled back with their transaction.
    ~StagingThread();
    StagingThread(const StagingThread&) = delete;
    StagingThread& operator=(const StagingThread&) = delete;

    // Queued for the thread; false once it has failed (Drain says why).
    bool Add(const Receipt& receipt);
    // Every row added is in and committed, and the connection is the
    // caller's again; the first failure, if any (the rows after it are not in).
    std::optional<QSqlError> Drain();

private:
    StagingThread(sqlite3* connection, sqlite3_stmt* insert, Values values);
    void Work();
    bool Run(const char* sql);
    bool Insert(const Receipt& receipt, qint64 row);
    void Fail();

    sqlite3* connection_;
    sqlite3_stmt* insert_;
    Values values_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Receipt> queue_;
    qint64 added_ = 0;
    bool busy_ = false;     // the thread holds rows taken from the queue
    bool draining_ = false; // commit once the queue is empty
    bool stopping_ = false;
    bool open_ = false;        // a transaction of the thread's own is open (the thread's to touch)
    bool uncommitted_ = false; // open_ as the owner may read it, under the mutex
    std::optional<QSqlError> failure_;
    std::thread thread_;
};
