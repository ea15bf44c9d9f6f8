// Named pipes, links and a file replaced on POSIX systems.
#include "tests/support/FileKinds.h"

#include <QFile>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

FifoWriter::FifoWriter(const QString& path) : path_(path) {}

FifoWriter::~FifoWriter()
{
    if (pipe_ >= 0)
        close(pipe_);
}

bool FifoWriter::TryOpen()
{
    // Without a reader, opening to write without waiting fails at once.
    pipe_ = open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    return pipe_ >= 0;
}

bool FifoWriter::WriteAllAndClose(const QByteArray& bytes)
{
    if (pipe_ < 0)
        return false;
    fcntl(pipe_, F_SETFL, 0);
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t now = write(pipe_, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (now <= 0)
            return false;
        written += now;
    }
    const bool closed = close(pipe_) == 0;
    pipe_ = -1;
    return closed;
}

bool LinksAreFollowed()
{
    return true;
}

bool MoveFileOver(const QString& from, const QString& to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}
