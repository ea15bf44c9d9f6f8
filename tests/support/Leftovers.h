// Hidden files as a program killed while writing them leaves them, for the checks that clear them.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

// A file of the given name in folder, last changed an hour ago: before the
// test's process started.
inline QString OldFile(const QDir& folder, const QString& name)
{
    const QString path = folder.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {};
    file.write("partial");
    // Written before the time is set, which the write would change.
    file.flush();
    file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(-3600), QFileDevice::FileModificationTime);
    return path;
}

// Another process holding a file's lock, as the program holds the file it
// writes (flock(1) takes the lock FileLock takes on POSIX); killed outright, as a
// program killed while writing.
class HeldElsewhere
{
public:
    explicit HeldElsewhere(const QString& path)
    {
        const QString ready = path + QStringLiteral(".ready");
        // One process, the lock's only holder: the shell opens the file,
        // flock(1) locks what it opened, and sleep takes the shell's place.
        process_.start(QStringLiteral("sh"),
                       {QStringLiteral("-c"),
                        QStringLiteral("exec 9<\"$0\" && flock -x 9 && touch \"$1\" && exec sleep 120"), path, ready});
        started_ = process_.waitForStarted(10000);
        for (int tries = 0; started_ && tries < 1000 && !QFileInfo::exists(ready); ++tries)
            QTest::qWait(10);
        started_ = started_ && QFile::remove(ready);
    }
    ~HeldElsewhere() { Kill(); }
    bool Started() const { return started_; }
    void Kill()
    {
        if (process_.state() == QProcess::NotRunning)
            return;
        process_.kill();
        process_.waitForFinished(10000);
    }

private:
    QProcess process_;
    bool started_ = false;
};
