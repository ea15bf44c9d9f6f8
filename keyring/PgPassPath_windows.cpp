// Where libpq looks for its password file on Windows: %APPDATA%\postgresql\pgpass.conf.
#include "keyring/PgPass.h"

#include <QDir>

namespace PgPass {

QString DefaultPath()
{
    return QDir(qEnvironmentVariable("APPDATA")).filePath(QStringLiteral("postgresql/pgpass.conf"));
}

} // namespace PgPass
