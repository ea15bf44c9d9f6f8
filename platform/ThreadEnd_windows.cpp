// A thread's very end: Windows ends the process's other threads with it, so nothing is waited for.
#include "platform/ThreadEnd.h"

#include <QByteArray>

namespace {

// MinGW's runtime lets go of a thread's own storage before the destructors
// of what the thread keeps there have run. Qt's regular expressions keep
// PCRE's JIT stack so: a thread that had matched one (the book's) ended with
// an access violation in that destructor, swallowed by the system, which
// left a lock of the runtime's held, and the process's own end later waited
// for it for good. Matched without the JIT, nothing is kept a thread. Set
// before main, ahead of the first expression compiled.
[[maybe_unused]] const bool withoutRegexJit = qputenv("QT_ENABLE_REGEXP_JIT", "0");

} // namespace

namespace Platform {

qint64 CurrentThreadId()
{
    return 0;
}

void WaitUntilThreadGone(qint64, std::chrono::milliseconds) {}

} // namespace Platform
