// A thread's very end: gone from /proc/self/task, where the system has it (Linux).
#include "platform/ThreadEnd.h"

#include <QDeadlineTimer>
#include <QThread>

#include <cerrno>
#include <string>

#include <sys/stat.h>
#include <unistd.h>
#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace Platform {

qint64 CurrentThreadId()
{
#if defined(__linux__)
    return qint64(syscall(SYS_gettid));
#else
    return 0;
#endif
}

void WaitUntilThreadGone(qint64 id, std::chrono::milliseconds patience)
{
    if (id <= 0)
        return;
    const std::string task = "/proc/self/task/" + std::to_string(id);
    struct stat info;
    const QDeadlineTimer deadline(patience);
    while (stat(task.c_str(), &info) == 0 && !deadline.hasExpired())
        QThread::usleep(200);
}

} // namespace Platform
