// Windows' named pipes and devices live in the system's own namespaces, not in folders.
#include "tests/support/SpecialFiles.h"

bool FoldersHoldFifos()
{
    return false;
}

QString MakePipe(const QString&)
{
    return QStringLiteral("Windows' folders hold no named pipes");
}

QString DevicePath()
{
    return {};
}
