// A CUPS scheduler of the test's own, in a temporary folder.
#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A CUPS scheduler of the test's own: its configuration, spool and socket in
// a temporary folder, this process and its children pointed at it through
// CUPS_SERVER. It stops with the fixture, and with the test process should
// that die first.
class CupsScheduler
{
public:
    CupsScheduler() = default;
    ~CupsScheduler();
    CupsScheduler(const CupsScheduler&) = delete;
    CupsScheduler& operator=(const CupsScheduler&) = delete;

    // Empty when the scheduler runs, else why it could not start.
    QString Start();
    void Stop();

    // A queue that writes what it prints, as PDF, into a file of its own.
    bool AddPdfQueue(const QString& name);
    QString OutputOf(const QString& name) const;

    // Runs a CUPS command-line tool (lpadmin, cupsreject...) on this scheduler.
    bool Run(const QString& program, const QStringList& arguments);
    // Why the last tool run (Run, AddPdfQueue) failed: what it said, or why it
    // could not be started or did not end.
    QString Failure() const { return failure_; }

private:
    QTemporaryDir dir_;
    QProcess cupsd_;
    QString failure_;
};
