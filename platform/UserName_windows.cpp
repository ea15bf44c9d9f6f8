// The name the user logged in with: Windows' account name.
#include "platform/UserName.h"

#include <windows.h>

namespace Platform {

QString LoginName()
{
    wchar_t name[257];
    DWORD size = DWORD(std::size(name));
    if (GetUserNameW(name, &size) && size > 0)
        return QString::fromWCharArray(name, int(size) - 1);
    return {};
}

} // namespace Platform
