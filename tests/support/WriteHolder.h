// Another process in the middle of writing to a SQLite book: it holds the
// book's write lock (BEGIN IMMEDIATE) until told to let go, as a program
// that writes a long while does. The test's own program started again, so
// that it is the same on every system.
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>

#include <cstdio>
#include <optional>

// First in the test's main(): when started by a WriteHolder, holds the
// lock, says "held" and waits for its standard input to close, then rolls
// back; its exit code (1 with why on standard error when the lock could
// not be had). Otherwise nothing.
inline std::optional<int> RunWriteHolder(int argc, char** argv)
{
    if (argc != 3 || qstrcmp(argv[1], "--hold-write-lock") != 0)
        return std::nullopt;
    QCoreApplication application(argc, argv);
    int status = 0;
    {
        QSqlDatabase book = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("holder"));
        book.setDatabaseName(QCoreApplication::arguments().at(2));
        QSqlQuery query(book);
        if (!book.open() || !query.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
            std::fprintf(stderr, "%s\n",
                         qPrintable(book.isOpen() ? query.lastError().text() : book.lastError().text()));
            status = 1;
        } else {
            std::puts("held");
            std::fflush(stdout);
            while (std::fgetc(stdin) != EOF) {
            }
            query.exec(QStringLiteral("ROLLBACK"));
        }
    }
    QSqlDatabase::removeDatabase(QStringLiteral("holder"));
    return status;
}

// While Held(), the other process holds the book's write lock; Release()
// lets it go and waits for the process to end.
class WriteHolder
{
public:
    explicit WriteHolder(const QString& book)
    {
        process_.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold-write-lock"), book});
        held_ = process_.waitForReadyRead(30000) && process_.readAll().startsWith("held");
        if (!held_)
            problem_ =
                process_.errorString() + QStringLiteral(": ") + QString::fromLocal8Bit(process_.readAllStandardError());
    }
    ~WriteHolder() { Release(); }
    WriteHolder(const WriteHolder&) = delete;
    WriteHolder& operator=(const WriteHolder&) = delete;

    bool Held() const { return held_; }
    QString Problem() const { return problem_; }

    bool Release()
    {
        if (process_.state() == QProcess::NotRunning)
            return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
        process_.closeWriteChannel();
        if (!process_.waitForFinished(30000)) {
            process_.kill();
            process_.waitForFinished();
            return false;
        }
        return process_.exitStatus() == QProcess::NormalExit && process_.exitCode() == 0;
    }

private:
    QProcess process_;
    bool held_ = false;
    QString problem_;
};
