// Stopping a running program as its user or the system stops it, and what it leaves running.
#pragma once

#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

// How a program is stopped from outside: on POSIX systems by SIGINT,
// SIGTERM or SIGHUP; on Windows by Ctrl+C in its console, the session's end
// or the console closed.
enum class StopBy { Interrupt, Terminate, HangUp };

// A program started so that it can be stopped as a user stops it: on
// Windows in a console of its own, which console-event opens.
class StoppableProgram
{
public:
    StoppableProgram(QProcess& process, StopBy how) : process_(process), how_(how) {}

    // Why a test cannot stop a program so here; empty when it can.
    static QString CannotStop(StopBy how);

    void Start(const QString& program, const QStringList& arguments);
    bool Stop();
    // Once the process has ended: it ended as that stop ends a program.
    bool EndedByStop() const;

private:
    QProcess& process_;
    const StopBy how_;
    QTemporaryDir folder_;
};

// The processes of a batch, to tell whether any is left running once it ended.
class ProcessesLeft
{
public:
    // Those whose command line names folder (POSIX's /proc tells it), or on
    // Windows the processes under root's as they are now (a process's parent
    // is known there, its command line is not).
    ProcessesLeft(const QString& folder, qint64 root);
    ~ProcessesLeft();
    ProcessesLeft(const ProcessesLeft&) = delete;
    ProcessesLeft& operator=(const ProcessesLeft&) = delete;

    bool Any() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// The files each process whose command line names text, and not except,
// has open, by process; nothing where the system does not tell it (Windows).
std::optional<QMap<QString, QStringList>> OpenFilesOfProcessesNaming(const QString& text, const QByteArray& except);
