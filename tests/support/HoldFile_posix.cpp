// POSIX files have no share modes: nothing keeps another process from a file this one has open.
#include "tests/support/HoldFile.h"

QString HoldAlone(const QString&)
{
    return QStringLiteral("POSIX files have no share modes: any process may open, rename or remove an open file");
}
