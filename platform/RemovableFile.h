// A file written through the C library that may be removed while it is open.
#pragma once

#include <cstdio>
#include <string>

namespace Platform {

// The file at path (in the program's 8-bit encoding of file names), made
// or emptied and opened for writing in binary, that another thread or
// process may remove while it is still open, as POSIX lets any file be: a
// batch stopped by Ctrl+C removes its partial files before it ends. Null
// with errno set when it cannot be opened.
std::FILE* CreateRemovable(const std::string& path);

} // namespace Platform
