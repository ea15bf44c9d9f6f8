// The readers started as ordinary processes, as a test does wherever it can wait for them.
#include "tests/support/HostProgram.h"

#include <QProcess>

HostRun RunOwnProcess(const QString& program, const QStringList& arguments, int ms)
{
    HostRun run;
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(ms)) {
        run.error = program + QStringLiteral(" did not run to its end: ") + process.errorString();
        if (process.state() != QProcess::NotRunning) {
            process.kill();
            process.waitForFinished();
        }
        return run;
    }
    run.finished = process.exitStatus() == QProcess::NormalExit;
    run.exitCode = process.exitCode();
    run.output = process.readAllStandardOutput();
    run.error = QString::fromLocal8Bit(process.readAllStandardError());
    return run;
}
