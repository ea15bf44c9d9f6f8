// The book in use, read from Linux's /proc: the table of locks and this process's open files.
#include "tests/support/BookInUse.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

bool HoldsTheBook(const QString& book)
{
    struct stat file
    {
    };
    if (stat(QFile::encodeName(book).constData(), &file) != 0)
        return false;
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return false;
    const QByteArray pid = QByteArray::number(QCoreApplication::applicationPid());
    for (const QByteArray& line : locks.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        // A lock of this process's own, or of one of its open files (which
        // name no process): no other program has the book open here.
        if (fields.size() > 5 && ((fields[1] == "POSIX" && fields[4] == pid) || fields[1] == "OFDLCK") &&
            fields[5].split(':').value(2).toULongLong() == quint64(file.st_ino))
            return true;
    }
    return false;
}

QStringList JournalsGone(const QString& book)
{
    const QString journal = QFileInfo(book).fileName() + u'-';
    QStringList deleted;
    QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QFileInfo& fd : fds.entryInfoList(QDir::System | QDir::NoDotAndDotDot)) {
        const QString target = fd.symLinkTarget();
        if (target.contains(journal) && target.endsWith(QStringLiteral("(deleted)")))
            deleted << target;
    }
    return deleted;
}
