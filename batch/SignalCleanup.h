// What a signal that ends the batch removes first: partial files and the processes drawing slices.
#pragma once

#include <QString>

namespace Batch {

// What a signal that ends the batch (Ctrl+C, a shutdown) must not leave
// behind: the partial files beside the output and the processes drawing
// slices. Lock-free, so that the handler may read it at any moment.
class SignalCleanup
{
public:
    // From now on SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl+C, Ctrl+Break,
    // the console closed and the session ended) remove what is listed and
    // end the program as the signal would; a signal the caller ignores stays
    // ignored.
    static void Install();

    static void AddFile(const QString& path);
    // Once recorded, the partial file is the book's to put in place.
    static void Forget(const QString& path);
    static void AddChild(qint64 pid);
    // Once waited for, its number may soon be another process's.
    static void RemoveChild(qint64 pid);
};

} // namespace Batch
