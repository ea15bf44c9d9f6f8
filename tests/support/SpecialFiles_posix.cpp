// A named pipe and a device in POSIX's folders: mkfifo, /dev/null.
#include "tests/support/SpecialFiles.h"

#include <QFile>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>

bool FoldersHoldFifos()
{
    return true;
}

QString MakePipe(const QString& path)
{
    if (mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
        return {};
    return path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
}

QString DevicePath()
{
    return QStringLiteral("/dev/null");
}
