// The staging thread: rows from a queue into the file's temporary table, committed every 256 rows.
#include "book/StagingThread.h"

#include "book/Sqlite.h"

#include <QSqlDriver>

namespace {

// Enough rows waiting to keep the thread busy, few enough to hold little.
constexpr std::size_t QueueLimit = 1024;
// Rows per transaction: the temporary table's pages written in bulk.
constexpr qint64 RowsPerCommit = 256;

} // namespace

std::unique_ptr<StagingThread> StagingThread::Start(const QSqlDatabase& db, const QString& insertSql, Values values,
                                                    QSqlError& error)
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
    const QByteArray sql = insertSql.toUtf8();
    if (Sqlite::PrepareV3(connection, sql.constData(), int(sql.size()), SQLITE_PREPARE_PERSISTENT, &insert, nullptr) !=
        SQLITE_OK) {
        error = QSqlError(QStringLiteral("Unable to prepare statement"),
                          QString::fromUtf8(Sqlite::ErrorMessage(connection)), QSqlError::StatementError,
                          QString::number(Sqlite::ExtendedErrorCode(connection)));
        Sqlite::Finalize(insert);
        return nullptr;
    }
    std::unique_ptr<StagingThread> staging(new StagingThread(connection, insert, std::move(values)));
    staging->thread_ = std::thread([raw = staging.get()] { raw->Work(); });
    return staging;
}

StagingThread::StagingThread(sqlite3* connection, sqlite3_stmt* insert, Values values)
    : connection_(connection), insert_(insert), values_(std::move(values))
{}

StagingThread::~StagingThread()
{
    {
        const std::lock_guard lock(mutex_);
        stopping_ = true;
        queue_.clear();
    }
    changed_.notify_all();
    thread_.join();
    // Only its own: the connection's owner may have one of its own open by now.
    if (open_)
        Sqlite::Exec(connection_, "ROLLBACK");
    // Before Qt closes the connection, which a statement left open keeps busy.
    Sqlite::Finalize(insert_);
}

bool StagingThread::Add(const Receipt& receipt)
{
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queue_.size() < QueueLimit || failure_; });
    if (failure_)
        return false;
    queue_.push_back(receipt);
    lock.unlock();
    changed_.notify_all();
    return true;
}

std::optional<QSqlError> StagingThread::Drain()
{
    std::unique_lock lock(mutex_);
    // Nothing in flight: the connection is the owner's already.
    if (queue_.empty() && !busy_ && !uncommitted_ && !failure_)
        return std::nullopt;
    draining_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return (queue_.empty() && !busy_ && !draining_) || failure_; });
    draining_ = false;
    if (failure_)
        queue_.clear();
    return failure_;
}

void StagingThread::Work()
{
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [&] { return stopping_ || !queue_.empty() || draining_; });
        if (stopping_)
            return;
        if (queue_.empty()) {
            // Drained: the open transaction committed, the connection handed back.
            lock.unlock();
            const bool committed = !open_ || Run("COMMIT");
            if (committed)
                open_ = false;
            lock.lock();
            if (!committed)
                Fail();
            uncommitted_ = false;
            draining_ = false;
            changed_.notify_all();
            continue;
        }
        Receipt receipt = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        const qint64 row = added_++;
        lock.unlock();
        changed_.notify_all();
        bool ok = open_ || Run("BEGIN");
        if (ok)
            open_ = true;
        ok = ok && Insert(receipt, row);
        if (ok && (row + 1) % RowsPerCommit == 0 && (ok = Run("COMMIT")))
            open_ = false;
        lock.lock();
        busy_ = false;
        uncommitted_ = open_;
        if (!ok) {
            Fail();
            changed_.notify_all();
            // Nothing more goes in; the owner hears of it at its next Add or Drain.
            changed_.wait(lock, [&] { return stopping_; });
            return;
        }
    }
}

bool StagingThread::Run(const char* sql)
{
    return Sqlite::Exec(connection_, sql) == SQLITE_OK;
}

bool StagingThread::Insert(const Receipt& receipt, qint64 row)
{
    const std::vector<QVariant> values = values_(receipt, row);
    int bound = SQLITE_OK;
    for (int i = 0; i < int(values.size()) && bound == SQLITE_OK; ++i) {
        const QVariant& value = values[std::size_t(i)];
        if (value.isNull())
            bound = Sqlite::BindNull(insert_, i + 1);
        else if (value.typeId() == QMetaType::LongLong || value.typeId() == QMetaType::Int)
            bound = Sqlite::BindInt64(insert_, i + 1, value.toLongLong());
        else {
            const QString text = value.toString();
            // Copied by SQLite: the text lives only as long as this loop.
            bound = Sqlite::BindText16(insert_, i + 1, text.utf16(), int(text.size() * sizeof(char16_t)));
        }
    }
    const int stepped = bound == SQLITE_OK ? Sqlite::Step(insert_) : bound;
    Sqlite::Reset(insert_);
    Sqlite::ClearBindings(insert_);
    return stepped == SQLITE_DONE;
}

// Called with the mutex held, just after SQLite refused: its words and code kept.
void StagingThread::Fail()
{
    failure_ =
        QSqlError(QStringLiteral("Unable to execute statement"), QString::fromUtf8(Sqlite::ErrorMessage(connection_)),
                  QSqlError::StatementError, QString::number(Sqlite::ExtendedErrorCode(connection_)));
    if (open_)
        Sqlite::Exec(connection_, "ROLLBACK");
    open_ = false;
}
