// Where the user's own data files of programs live.
#pragma once

#include <QString>

namespace Platform {

// The folder (with '/' separators) under which programs keep the user's
// data: ~/.local/share (XDG_DATA_HOME) on POSIX, %APPDATA% on Windows
// (where it roams with the user's profile) unless XDG_DATA_HOME is set.
QString UserDataFolder();

} // namespace Platform
