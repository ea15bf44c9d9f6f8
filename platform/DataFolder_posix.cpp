// Where the user's own data files of programs live: the XDG data folder.
#include "platform/DataFolder.h"

#include <QStandardPaths>

namespace Platform {

QString UserDataFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
}

} // namespace Platform
