// The environment a test runs the program in as a user's batch runs: no display, Brazilian settings.
#pragma once

#include <QProcessEnvironment>
#include <QString>

// This process's environment without a display and with Brazilian settings;
// under the sanitizers, what standard error says stays the program's own.
inline QProcessEnvironment HeadlessEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QString::fromLatin1(name));
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("pt_BR.UTF-8"));
    if (environment.contains(QStringLiteral("LSAN_OPTIONS")))
        environment.insert(QStringLiteral("LSAN_OPTIONS"),
                           environment.value(QStringLiteral("LSAN_OPTIONS")) + QStringLiteral(":print_suppressions=0"));
    return environment;
}
