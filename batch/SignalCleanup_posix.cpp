// What a signal that ends the batch removes first: partial files and the processes drawing slices (POSIX signals).
#include "batch/SignalCleanup.h"

#include <QFile>

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>

#include <unistd.h>

namespace Batch {

namespace {

constexpr int Slots = 4096;
std::atomic<int> files{0};
std::array<std::atomic<const char*>, Slots> file{};
std::array<std::atomic<bool>, Slots> forgotten{};
std::array<std::atomic<pid_t>, Slots> child{};

void Remove(int signal)
{
    // The signal, raised again below, is held until the handler returns;
    // the code it interrupted never sees errno changed by kill or unlink.
    const int interrupted = errno;
    for (std::atomic<pid_t>& each : child)
        if (const pid_t pid = each.load(); pid > 0)
            kill(pid, SIGKILL);
    const int listed = std::min(files.load(), Slots);
    for (int slot = 0; slot < listed; ++slot)
        if (const char* path = file[slot].load(); path && !forgotten[slot].load())
            unlink(path);
    std::signal(signal, SIG_DFL);
    raise(signal);
    errno = interrupted;
}

} // namespace

void SignalCleanup::Install()
{
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction action
        {
        };
        action.sa_handler = &Remove;
        sigemptyset(&action.sa_mask);
        struct sigaction previous
        {
        };
        if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler != SIG_IGN)
            sigaction(signal, &action, nullptr);
    }
}

void SignalCleanup::AddFile(const QString& path)
{
    const int slot = files.fetch_add(1);
    if (slot < Slots)
        file[slot].store(strdup(QFile::encodeName(path).constData())); // kept until the program ends
}

void SignalCleanup::Forget(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    const int listed = std::min(files.load(), Slots);
    for (int slot = 0; slot < listed; ++slot)
        if (const char* known = file[slot].load(); known && name == known)
            forgotten[slot].store(true);
}

void SignalCleanup::AddChild(qint64 pid)
{
    for (std::atomic<pid_t>& each : child) {
        pid_t none = 0;
        if (each.compare_exchange_strong(none, pid_t(pid)))
            return;
    }
}

void SignalCleanup::RemoveChild(qint64 pid)
{
    for (std::atomic<pid_t>& each : child) {
        pid_t known = pid_t(pid);
        if (each.compare_exchange_strong(known, 0))
            return;
    }
}

} // namespace Batch
