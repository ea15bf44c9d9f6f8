// The name the user logged in with: the password database's.
#include "platform/UserName.h"

#include <pwd.h>
#include <unistd.h>

namespace Platform {

QString LoginName()
{
    if (const passwd* entry = getpwuid(geteuid()))
        return QString::fromLocal8Bit(entry->pw_name);
    return {};
}

} // namespace Platform
