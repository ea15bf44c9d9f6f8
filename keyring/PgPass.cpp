// libpq's password file: its lines written and read as libpq reads them, and a book's line kept there.
#include "keyring/PgPass.h"

#include "platform/UserName.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringList>

namespace PgPass {

QString DefaultPath(); // PgPassPath_<system>.cpp

namespace {

QString Escaped(const QString& field)
{
    QString escaped;
    escaped.reserve(field.size());
    for (const QChar c : field) {
        if (c == u':' || c == u'\\')
            escaped += u'\\';
        escaped += c;
    }
    return escaped;
}

// The first four fields of a line, unescaped; fewer when the line has
// fewer (a comment, a blank or a broken line).
QStringList KeyFields(const QString& line)
{
    QStringList fields;
    QString field;
    for (qsizetype i = 0; i < line.size() && fields.size() < 4; ++i) {
        const QChar c = line[i];
        if (c == u'\\' && i + 1 < line.size()) {
            field += line[++i];
        } else if (c == u':') {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    return fields;
}

QStringList Key(const BookAddress& address)
{
    const QString host = address.host.isEmpty() ? QStringLiteral("localhost") : address.host;
    QString user = address.user;
    if (user.isEmpty())
        user = qEnvironmentVariable("PGUSER");
    if (user.isEmpty())
        user = Platform::LoginName();
    return {host, QString::number(address.port), address.database, user};
}

} // namespace

QString Path()
{
    const QString set = qEnvironmentVariable("PGPASSFILE");
    return set.isEmpty() ? DefaultPath() : set;
}

QString ShownPath()
{
    const QString path = QDir::cleanPath(Path());
    const QString home = QDir::cleanPath(QDir::homePath());
    if (path.startsWith(home + u'/'))
        return QDir::toNativeSeparators(QStringLiteral("~") + path.mid(home.size()));
    return QDir::toNativeSeparators(path);
}

QString Line(const BookAddress& address, const QString& password)
{
    QStringList fields;
    for (const QString& field : Key(address))
        fields << Escaped(field);
    fields << Escaped(password);
    return fields.join(u':');
}

QString Keep(const BookAddress& address, const QString& password)
{
    if (!address.IsServer())
        return QStringLiteral("um livro em arquivo não tem senha");
    // libpq reads a line up to its end: a password across lines cannot be kept.
    if (password.contains(u'\n') || password.contains(u'\r'))
        return QStringLiteral("a senha tem uma quebra de linha, que o arquivo não guarda");
    const QString path = Path();
    const QString shown = ShownPath();

    QStringList lines;
    bool endsInNewline = true;
    QFile existing(path);
    if (existing.exists()) {
        if (!existing.open(QIODevice::ReadOnly))
            return QStringLiteral("%1 não pôde ser lido (%2)").arg(shown, existing.errorString());
        const QString text = QString::fromUtf8(existing.readAll());
        existing.close();
        lines = text.split(u'\n');
        endsInNewline = text.isEmpty() || text.endsWith(u'\n');
        if (text.endsWith(u'\n') || text.isEmpty())
            lines.removeLast();
    }
    const QStringList key = Key(address);
    QStringList kept{Line(address, password)};
    for (const QString& line : lines) {
        QString bare = line;
        if (bare.endsWith(u'\r'))
            bare.chop(1);
        // The book's earlier line goes; comments and the other books' lines stay.
        if (!bare.startsWith(u'#') && KeyFields(bare) == key)
            continue;
        kept << line;
    }
    QString text = kept.join(u'\n');
    if (endsInNewline || kept.size() == 1)
        text += u'\n';

    const QString folder = QFileInfo(path).absolutePath();
    if (!QDir().mkpath(folder))
        return QStringLiteral("a pasta de %1 não pôde ser criada").arg(shown);
    QSaveFile file(path);
    // Readable by its owner alone before the password is in it: libpq
    // ignores a file that others can read.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        return QStringLiteral("%1 não pôde ser gravado (%2)").arg(shown, file.errorString());
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit())
        return QStringLiteral("%1 não pôde ser gravado (%2)").arg(shown, file.errorString());
    return {};
}

} // namespace PgPass
