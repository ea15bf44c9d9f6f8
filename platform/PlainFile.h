// A file opened for reading only if it is a plain file.
#pragma once

#include <QFile>
#include <QString>

#include <memory>

namespace Platform {

// The file at path opened for reading if it is a plain file, else null: a
// pipe or a device named as the input was read to its end already, and
// opening it again could wait for ever.
std::unique_ptr<QFile> OpenPlainFile(const QString& path);

// The same, saying why not: the file could not be opened (error, in Qt's
// words), or it is no plain file (notPlain).
struct PlainFileOpened
{
    std::unique_ptr<QFile> file;
    bool notPlain = false;
    QString error;
};
PlainFileOpened OpenPlain(const QString& path);

// What tells a file changed since it was last looked at: which file it is,
// its size and its times.
struct FileStamp
{
    quint64 device = 0;
    quint64 inode = 0;
    qint64 size = -1;
    qint64 modified = 0;
    qint64 changed = 0;
    bool operator==(const FileStamp&) const = default;
};
// Of the file open as descriptor (QFile::handle()); all zero when unknown.
FileStamp StampOf(int descriptor);

} // namespace Platform
