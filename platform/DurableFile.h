// Files put in place for good: renamed over others, on the disk, with the permissions users expect.
#pragma once

#include <QString>

namespace Platform {

// The names in the folder at path on the disk, once a file was renamed in
// it (a no-op where the system keeps names with the data).
void SyncFolder(const QString& path);

// Renames the file from over the file to (in the same folder), which may
// exist; false with the system's reason in why.
bool RenameOver(const QString& from, const QString& to, QString& why);

// Renames the file from to the name to (in the same folder) only where no
// file has that name: never over one, nor copied; false with the system's
// reason in why.
bool RenameNew(const QString& from, const QString& to, QString& why);

// The file at path gets the permissions of the file at like when it exists,
// else those any new file of the user gets (where files have no mode of
// their own, they already have their folder's).
void GivePermissions(const QString& path, const QString& like);

// Whether the C library's error (errno) says the disk, or the user's share
// of it, has no room left.
bool NoRoomLeft(int error);

// Whether the disk that holds the folder at path has fewer than bytes left
// for the user: a failed write told as the disk's when it is full (false
// where the disk cannot be asked).
bool LittleRoomIn(const QString& folder, qint64 bytes);

// The system's words for the last failure of a call of the calling thread.
QString LastError();

} // namespace Platform
