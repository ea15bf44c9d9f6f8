// Hidden files as a program killed while writing them leaves them, for the checks that clear them; one such
// program still holding its file is a BookHolder.
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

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
