// Hidden files of killed processes: looked for by their exact name, let go only when nobody holds them.
#include "platform/Leftovers.h"

#include "platform/FileLock.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace Platform {

namespace {

// Taken when the program is loaded: about when this process started.
const QDateTime started = QDateTime::currentDateTimeUtc();

} // namespace

void RemoveLeftovers(const QString& folder, const QString& prefix, const QStringList& companions)
{
    const QDir dir(folder);
    const QStringList names =
        dir.entryList({prefix + QStringLiteral("??????")}, QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const QFileInfo info(dir.filePath(name));
        // A link or a pipe of such a name is no file of the program's.
        if (info.isSymLink() || !info.isFile() || info.lastModified().toUTC() >= started)
            continue;
        if (const FileLock probe(info.filePath(), false); !probe.Opened() || !probe.Held())
            continue;
        for (const QString& companion : companions)
            QFile::remove(info.filePath() + companion);
        QFile::remove(info.filePath());
    }
}

} // namespace Platform
