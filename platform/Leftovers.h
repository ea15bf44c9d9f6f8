// Hidden files that a process of the program killed while writing left beside their target.
#pragma once

#include <QString>
#include <QStringList>

namespace Platform {

// Removes from folder the plain files named prefix followed by six
// characters (what QTemporaryFile makes of "XXXXXX"), with their companions
// (the name followed by each suffix), that no live process holds through a
// FileLock and that were last changed before this process started: a file
// another program is writing now, even one that holds no lock, is left.
void RemoveLeftovers(const QString& folder, const QString& prefix, const QStringList& companions = {});

} // namespace Platform
