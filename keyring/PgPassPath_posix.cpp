// Where libpq looks for its password file on POSIX: ~/.pgpass.
#include "keyring/PgPass.h"

#include <QDir>

namespace PgPass {

QString DefaultPath()
{
    return QDir::home().filePath(QStringLiteral(".pgpass"));
}

} // namespace PgPass
