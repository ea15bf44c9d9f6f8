// The processes drawing a batch's slices on Windows: QProcess on the
// program's own file, driven by the event loop, in a job that ends them
// with the batch.
#include "batch/SliceProcesses.h"

#include "batch/SignalCleanup.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTimer>

#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <io.h>
#include <windows.h>

namespace Batch {

namespace {

// What is waiting to be written to a process at most: a few pages of rows.
constexpr qint64 Buffered = 64 * 1024;

// The job every slice's process is put in: when the batch ends, however
// it ends, the system closes the job and ends them with it.
HANDLE SliceJob()
{
    static const HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        if (made) {
            JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
            limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
            SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits);
        }
        return made;
    }();
    return job;
}

} // namespace

struct SliceProcesses::Private
{
    std::vector<std::unique_ptr<QProcess>> processes;
    std::vector<bool> reaped;
};

SliceProcesses::SliceProcesses() : d(std::make_unique<Private>()) {}

SliceProcesses::~SliceProcesses()
{
    for (std::size_t which = 0; which < d->processes.size(); ++which) {
        QProcess& process = *d->processes[which];
        if (d->reaped[which])
            continue;
        const qint64 pid = process.processId();
        process.kill();
        process.waitForFinished(-1);
        SignalCleanup::RemoveChild(pid);
    }
}

int SliceProcesses::Start(const QStringList& arguments)
{
    auto process = std::make_unique<QProcess>();
    process->setProgram(QCoreApplication::applicationFilePath());
    process->setArguments(arguments);
    // Its messages go where the batch's own go.
    process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process->start(QIODevice::ReadWrite | QIODevice::Unbuffered);
    if (!process->waitForStarted(-1))
        return -1;
    if (const HANDLE job = SliceJob()) {
        if (HANDLE handle = OpenProcess(PROCESS_SET_QUOTA | PROCESS_TERMINATE, FALSE, DWORD(process->processId()))) {
            AssignProcessToJobObject(job, handle);
            CloseHandle(handle);
        }
    }
    SignalCleanup::AddChild(process->processId());
    d->processes.push_back(std::move(process));
    d->reaped.push_back(false);
    return int(d->processes.size()) - 1;
}

qsizetype SliceProcesses::Write(int which, const char* bytes, qsizetype size)
{
    QProcess& process = *d->processes[which];
    if (process.state() != QProcess::Running)
        return -1;
    const qint64 room = Buffered - process.bytesToWrite();
    if (room <= 0)
        return 0;
    const qint64 written = process.write(bytes, std::min<qint64>(room, size));
    return written > 0 ? qsizetype(written) : -1;
}

void SliceProcesses::CloseInput(int which)
{
    d->processes[which]->closeWriteChannel();
}

qsizetype SliceProcesses::Read(int which, char* buffer, qsizetype size)
{
    QProcess& process = *d->processes[which];
    if (process.bytesAvailable() > 0)
        return qsizetype(process.read(buffer, size));
    return process.state() == QProcess::NotRunning ? -1 : 0;
}

bool SliceProcesses::Succeeded(int which)
{
    QProcess& process = *d->processes[which];
    if (d->reaped[which])
        return false;
    process.waitForFinished(-1);
    d->reaped[which] = true;
    SignalCleanup::RemoveChild(process.processId());
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

void SliceProcesses::Wait(int milliseconds)
{
    // QProcess reads and writes its pipes as the event loop runs.
    QEventLoop loop;
    bool any = false;
    for (std::size_t which = 0; which < d->processes.size(); ++which) {
        const std::unique_ptr<QProcess>& process = d->processes[which];
        // What was heard already, or an end not yet told, is there now.
        if (process->bytesAvailable() > 0 || (process->state() == QProcess::NotRunning && !d->reaped[which]))
            return;
        if (process->state() == QProcess::NotRunning)
            continue;
        any = true;
        QObject::connect(process.get(), &QProcess::readyReadStandardOutput, &loop, &QEventLoop::quit);
        QObject::connect(process.get(), &QProcess::bytesWritten, &loop, &QEventLoop::quit);
        QObject::connect(process.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    }
    if (!any)
        return;
    if (milliseconds <= 0) {
        loop.processEvents(QEventLoop::AllEvents);
        return;
    }
    QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
    loop.exec();
}

void SliceProcesses::BecomeSlice()
{
    // Rows and pages as bytes: no line ends turned into CR LF.
    _setmode(_fileno(stdin), _O_BINARY);
    _setmode(_fileno(stdout), _O_BINARY);
}

bool SliceProcesses::TellBatch(const QByteArray& bytes)
{
    return std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout) == std::size_t(bytes.size()) &&
           std::fflush(stdout) == 0;
}

} // namespace Batch
