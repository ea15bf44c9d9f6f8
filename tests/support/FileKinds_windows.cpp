// Named pipes, links and a file replaced on Windows: its folders hold no
// named pipes (those live in \\.\pipe\), and QFile::link makes shortcuts.
#include "tests/support/FileKinds.h"

#include <QDir>

#include <string>

#include <windows.h>

FifoWriter::FifoWriter(const QString& path) : path_(path) {}

FifoWriter::~FifoWriter() = default;

bool FifoWriter::TryOpen()
{
    return false;
}

bool FifoWriter::WriteAllAndClose(const QByteArray&)
{
    return false;
}

bool LinksAreFollowed()
{
    return false;
}

bool MoveFileOver(const QString& from, const QString& to)
{
    const std::wstring source = QDir::toNativeSeparators(from).toStdWString();
    const std::wstring target = QDir::toNativeSeparators(to).toStdWString();
    return MoveFileExW(source.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING) != 0;
}
