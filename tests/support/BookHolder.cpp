// The holder is a program of its own, started and waited for as any process a test starts: it says "held" once it
// holds the file, and holds it until it is ended.
#include "tests/support/BookHolder.h"

#include <QStringList>

BookHolder::BookHolder(const QString& path, Hold how)
{
    process_.setProgram(QStringLiteral(RECIBO_TEST_HOLDER));
    process_.setArguments({how == Hold::Lock ? QStringLiteral("lock") : QStringLiteral("alone"), path});
    process_.start();
    if (!process_.waitForStarted(30000)) {
        problem_ = process_.program() + QStringLiteral(": ") + process_.errorString();
        return;
    }
    // A bound for a machine that does not answer at all, not a test of time.
    QByteArray said;
    while (!said.contains('\n') && process_.waitForReadyRead(60000))
        said += process_.readAllStandardOutput();
    if (said.trimmed() == "held")
        return;
    process_.waitForFinished(30000);
    problem_ = QStringLiteral("the holder of %1 did not hold it: %2%3")
                   .arg(path, QString::fromLocal8Bit(said + process_.readAllStandardError()).trimmed(),
                        process_.state() == QProcess::NotRunning ? QString() : QStringLiteral(" (still running)"));
    Kill();
}

void BookHolder::Kill()
{
    if (process_.state() == QProcess::NotRunning)
        return;
    process_.kill();
    process_.waitForFinished(30000);
}
