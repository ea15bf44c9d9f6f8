// Where the tests of a killed batch stop it: the moments of the kill-safe order.
#include "batch/TestPause.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QThread>

namespace Batch {

void PauseForTest(const char* moment)
{
    static const QByteArray at = qgetenv("RECIBO_TEST_PAUSE_AT");
    if (at.isEmpty() || at != moment)
        return;
    const QString dir = qEnvironmentVariable("RECIBO_TEST_PAUSE_DIR");
    QFile(dir + u'/' + QString::fromLatin1(moment)).open(QIODevice::WriteOnly);
    const QString go = dir + u'/' + QString::fromLatin1(moment) + QStringLiteral(".go");
    while (!QFileInfo::exists(go))
        QThread::msleep(5);
}

} // namespace Batch
