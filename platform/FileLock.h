// A lock on a file that other processes of the program see.
#pragma once

#include <QString>

namespace Platform {

// An exclusive lock on a file, seen by every process of the program on the
// machine, held while the object lives. The file stays readable, and may be
// renamed, by others meanwhile.
class FileLock
{
public:
    // Opens the file at path (a link at the end not followed) and locks it,
    // waiting for another holder when wait, else giving up at once.
    FileLock(const QString& path, bool wait);
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The file could be opened.
    bool Opened() const { return opened_; }
    // And this object holds its lock.
    bool Held() const { return held_; }
    // Why not, in the system's words, when not.
    const QString& Error() const { return error_; }

    // The file's data on the disk before anything is told of it.
    void Sync();

private:
    qintptr handle_ = -1;
    bool opened_ = false;
    bool held_ = false;
    [[maybe_unused]] bool writable_ = false; // Windows flushes only through a handle that writes
    QString error_;
};

} // namespace Platform
