// Another process holding a file as a program holds it: with the lock the program's own processes take, or kept to
// itself as some programs open their files on Windows.
#pragma once

#include <QProcess>
#include <QString>

// While one of these lives, a process of its own (the tests' holder program)
// holds the file at path; killed outright when it goes, or by Kill(), as a
// program killed while holding it, and the system lets the file go.
class BookHolder
{
public:
    enum class Hold {
        // The lock every process of the program sees (Platform::FileLock:
        // flock on POSIX, LockFileEx on Windows), as the program holds a
        // file it writes until it is in place.
        Lock,
        // The file opened with no sharing, as a viewer or a backup program
        // may keep it on Windows: nothing else opens, renames or removes it
        // meanwhile. POSIX files have no share modes: Problem() says so.
        Alone,
    };

    explicit BookHolder(const QString& path, Hold how = Hold::Lock);
    ~BookHolder() { Kill(); }
    BookHolder(const BookHolder&) = delete;
    BookHolder& operator=(const BookHolder&) = delete;

    // The file is held now.
    bool Started() const { return problem_.isEmpty(); }
    // Why it is not, in the holder's or the system's words.
    const QString& Problem() const { return problem_; }

    void Kill();

private:
    QProcess process_;
    QString problem_;
};
