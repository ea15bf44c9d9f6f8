// Stopping a program by a signal, and the processes left seen through /proc.
#include "tests/support/Stopping.h"

#include <QDir>
#include <QFile>

#include <csignal>

QString StoppableProgram::CannotStop(StopBy)
{
    return {};
}

void StoppableProgram::Start(const QString& program, const QStringList& arguments)
{
    process_.start(program, arguments);
}

bool StoppableProgram::Stop()
{
    // The process must still be running: processId() is 0 otherwise, and kill() on 0 signals the
    // caller's own process group.
    const int signal = how_ == StopBy::Interrupt ? SIGINT : how_ == StopBy::Terminate ? SIGTERM : SIGHUP;
    return kill(pid_t(process_.processId()), signal) == 0;
}

bool StoppableProgram::EndedByStop() const
{
    // Qt reports death by a signal as CrashExit; a program that catches the signal and exits by
    // itself gives false here.
    return process_.exitStatus() == QProcess::CrashExit;
}

struct ProcessesLeft::Private
{
    QByteArray folder;
};

ProcessesLeft::ProcessesLeft(const QString& folder, qint64) : d(std::make_unique<Private>())
{
    d->folder = folder.toUtf8();
}

ProcessesLeft::~ProcessesLeft() = default;

bool ProcessesLeft::Any() const
{
    // Looks afresh at each call; entries without a readable cmdline, such as a process just ended,
    // are passed over.
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (commandLine.open(QIODevice::ReadOnly) && commandLine.readAll().contains(d->folder))
            return true;
    }
    return false;
}

std::optional<QMap<QString, QStringList>> OpenFilesOfProcessesNaming(const QString& text, const QByteArray& except)
{
    QMap<QString, QStringList> open;
    for (const QString& pid : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        QFile commandLine(QStringLiteral("/proc/") + pid + QStringLiteral("/cmdline"));
        if (!commandLine.open(QIODevice::ReadOnly))
            continue;
        const QByteArray arguments = commandLine.readAll();
        // An empty except would leave out every process, since any byte array contains the empty
        // one.
        if (!arguments.contains(text.toUtf8()) || arguments.contains(except))
            continue;
        const QString fds = QStringLiteral("/proc/") + pid + QStringLiteral("/fd");
        // QDir::System brings in descriptors of pipes, sockets and devices, which Files alone
        // omits. A process whose fd folder cannot be read gets no entry.
        for (const QString& fd : QDir(fds).entryList(QDir::Files | QDir::System))
            open[pid].append(QFile::symLinkTarget(fds + u'/' + fd));
    }
    return open;
}
