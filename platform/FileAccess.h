// Which file a path names, and whether the program may write there.
#pragma once

#include <QString>

namespace Platform {

// The file as the disk knows it, whatever its name (another after a copy):
// empty when there is none.
QString FileIdentity(const QString& path);

// Whether this program, as the user it runs as now, may write to the file
// or folder at path.
bool MayWrite(const QString& path);

} // namespace Platform
