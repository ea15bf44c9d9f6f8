// The processes drawing a batch's slices on POSIX: posix_spawn of the very
// program that runs, pipes without waiting, poll.
#include "batch/SliceProcesses.h"

#include "batch/SignalCleanup.h"

#include <QCoreApplication>
#include <QFile>

#include <cerrno>
#include <csignal>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#ifdef __linux__
#include <sys/prctl.h>
#endif

namespace Batch {

namespace {

// While the processes run, one that has ended is told by its status when
// written to, not by a signal that would end this one.
class BrokenPipesIgnored
{
public:
    // Blocking covers just the thread that runs this, so Write must be called from the thread that
    // made the SliceProcesses. There a write to a process that has gone fails with EPIPE instead.
    BrokenPipesIgnored()
    {
        sigemptyset(&brokenPipe_);
        sigaddset(&brokenPipe_, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &brokenPipe_, &previous_);
    }
    ~BrokenPipesIgnored()
    {
        // A SIGPIPE raised meanwhile is still pending and would strike as soon as the old mask
        // returns, so it is taken first. The zero timeout makes the loop end at once when none is
        // left.
        const timespec none{};
        while (sigtimedwait(&brokenPipe_, nullptr, &none) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    }
    BrokenPipesIgnored(const BrokenPipesIgnored&) = delete;
    BrokenPipesIgnored& operator=(const BrokenPipesIgnored&) = delete;

private:
    sigset_t brokenPipe_;
    sigset_t previous_;
};

// This process's ends of one slice's pipes; -1 marks an end already closed.
struct Process
{
    pid_t pid = -1;
    int rows = -1; // its standard input
    int told = -1; // its standard output
    bool reaped = false;
};

} // namespace

struct SliceProcesses::Private
{
    const BrokenPipesIgnored brokenPipesIgnored; // first made, last gone
    std::vector<Process> processes;
};

SliceProcesses::SliceProcesses() : d(std::make_unique<Private>()) {}

SliceProcesses::~SliceProcesses()
{
    for (Process& process : d->processes) {
        if (process.rows >= 0)
            close(process.rows);
        if (process.told >= 0)
            close(process.told);
        // A reaped pid may already belong to another process, so it must not be signalled.
        if (process.reaped)
            continue;
        kill(process.pid, SIGKILL);
        while (waitpid(process.pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        SignalCleanup::RemoveChild(process.pid);
    }
}

int SliceProcesses::Start(const QStringList& arguments)
{
    int rows[2];
    int told[2];
    if (pipe2(rows, O_CLOEXEC) != 0)
        return -1;
    if (pipe2(told, O_CLOEXEC) != 0) {
        close(rows[0]);
        close(rows[1]);
        return -1;
    }
    // Only this process's ends stop blocking; the slice's own ends still wait as ordinary standard
    // streams do.
    fcntl(rows[1], F_SETFL, O_NONBLOCK);
    fcntl(told[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, rows[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, told[1], STDOUT_FILENO);
    // Nothing else of this process's: not the book, not another slice's pipes.
    posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);
    std::vector<QByteArray> texts{QFile::encodeName(QCoreApplication::arguments().value(0, QStringLiteral("recibo")))};
    for (const QString& argument : arguments)
        texts.push_back(QFile::encodeName(argument));
    // argv points into texts, which must stay unchanged until the spawn is over. Three arguments
    // make four texts, with the program's name first, and five entries with the closing null.
    std::vector<char*> argv;
    argv.reserve(texts.size() + 1);
    for (QByteArray& text : texts)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The very program this process runs, even when a newer one has been installed meanwhile.
    const int failed = posix_spawn(&pid, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // With these copies left open, Read would never see the output end, and Write would never
    // learn that the slice has gone.
    close(rows[0]);
    close(told[1]);
    if (failed != 0) {
        close(rows[1]);
        close(told[0]);
        return -1;
    }
    SignalCleanup::AddChild(pid);
    d->processes.push_back({pid, rows[1], told[0], false});
    // Entries are never taken out, so a number stays valid as long as this object.
    return int(d->processes.size()) - 1;
}

// May take less than size; the caller offers the rest again. size must be above 0, since a write
// of nothing would be reported as -1.
qsizetype SliceProcesses::Write(int which, const char* bytes, qsizetype size)
{
    Process& process = d->processes[which];
    for (;;) {
        const ssize_t now = write(process.rows, bytes, std::size_t(size));
        if (now >= 0)
            return now > 0 ? now : -1;
        if (errno == EAGAIN)
            return 0;
        if (errno != EINTR)
            return -1;
    }
}

void SliceProcesses::CloseInput(int which)
{
    Process& process = d->processes[which];
    if (process.rows >= 0)
        close(process.rows);
    // Keeps the destructor from closing a descriptor number that may since have been given out
    // again.
    process.rows = -1;
}

qsizetype SliceProcesses::Read(int which, char* buffer, qsizetype size)
{
    Process& process = d->processes[which];
    if (process.told < 0)
        return -1;
    for (;;) {
        const ssize_t got = read(process.told, buffer, std::size_t(size));
        if (got > 0)
            return got;
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0 && errno == EAGAIN)
            return 0;
        // End of output, or an error. Once closed it is left out of Wait, where a hung-up pipe
        // would end every poll at once.
        close(process.told);
        process.told = -1;
        return -1;
    }
}

// Blocks until the process ends. Only the first call can give true; an end by a signal gives
// false, whatever the status.
bool SliceProcesses::Succeeded(int which)
{
    Process& process = d->processes[which];
    if (process.reaped)
        return false;
    int status = 0;
    while (waitpid(process.pid, &status, 0) < 0 && errno == EINTR) {
    }
    process.reaped = true;
    SignalCleanup::RemoveChild(process.pid);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Tells nothing about which one is ready: the caller tries them all. An open input with room ends
// the wait immediately, so inputs with no more rows should be closed.
void SliceProcesses::Wait(int milliseconds)
{
    std::vector<pollfd> listening;
    for (const Process& process : d->processes) {
        if (process.told >= 0)
            listening.push_back({process.told, POLLIN, 0});
        if (process.rows >= 0)
            listening.push_back({process.rows, POLLOUT, 0});
    }
    if (!listening.empty())
        poll(listening.data(), listening.size(), milliseconds);
}

void SliceProcesses::BecomeSlice()
{
#ifdef __linux__
    // Nothing to draw for once the batch is gone, however it ended.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
#endif
}

// Standard output blocks here, and a write may take only part, so the loop goes on from what was
// written: 3 of 10 bytes leaves 7 from offset 3.
bool SliceProcesses::TellBatch(const QByteArray& bytes)
{
    for (qsizetype written = 0; written < bytes.size();) {
        const ssize_t now = write(STDOUT_FILENO, bytes.constData() + written, std::size_t(bytes.size() - written));
        if (now < 0 && errno == EINTR)
            continue;
        if (now <= 0)
            return false;
        written += now;
    }
    return true;
}

} // namespace Batch
