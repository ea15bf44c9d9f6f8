// A file written through the C library that may be removed while it is
// open: any file may be on POSIX.
#include "platform/RemovableFile.h"

namespace Platform {

std::FILE* CreateRemovable(const std::string& path)
{
    return std::fopen(path.c_str(), "wb");
}

} // namespace Platform
