// A thread's very end: Windows ends the process's other threads with it, so nothing is waited for.
#include "platform/ThreadEnd.h"

namespace Platform {

qint64 CurrentThreadId()
{
    return 0;
}

void WaitUntilThreadGone(qint64, std::chrono::milliseconds) {}

} // namespace Platform
