// A documented command line run by the shell, as a user types it.
#include "tests/support/ExampleCommand.h"

#include <QFileInfo>

void StartExample(QProcess& process, const QString& command, const QString& program)
{
    QProcessEnvironment environment = process.processEnvironment();
    environment.insert(QStringLiteral("PATH"),
                       QFileInfo(program).absolutePath() + u':' + environment.value(QStringLiteral("PATH")));
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command});
}
