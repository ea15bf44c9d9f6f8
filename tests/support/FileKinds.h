// What a folder can hold besides plain files, and a file put in another's place, on each system.
#pragma once

#include <QByteArray>
#include <QString>

// The writing end of a named pipe that a program reads.
class FifoWriter
{
public:
    explicit FifoWriter(const QString& path);
    ~FifoWriter();
    FifoWriter(const FifoWriter&) = delete;
    FifoWriter& operator=(const FifoWriter&) = delete;

    // Opens it once a reader has it open; false while none has.
    bool TryOpen();
    // All of bytes written, waiting for the reader, and the pipe closed.
    bool WriteAllAndClose(const QByteArray& bytes);

private:
    QString path_;
    int pipe_ = -1;
};

// Links that the system follows when a program opens the link's name:
// QFile::link makes them here (on Windows it makes shortcuts, files of their own).
bool LinksAreFollowed();

// The file at from takes the name to, in one step, whatever was there.
bool MoveFileOver(const QString& from, const QString& to);
