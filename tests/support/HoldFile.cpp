// The tests' holder of a file: holds it as asked ("lock" or "alone", then the
// path), says "held" on its standard output, and keeps it until it is ended
// or its standard input is closed.
#include "tests/support/HoldFile.h"
#include "platform/FileLock.h"

#include <QCoreApplication>
#include <QStringList>

#include <cstdio>
#include <memory>

int main(int argc, char** argv)
{
    // Its arguments as the system gave them: Windows' in UTF-16, whatever the code page.
    const QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 3) {
        std::fputs("usage: holdfile lock|alone PATH\n", stderr);
        return 2;
    }
    const QString& path = arguments[2];
    std::unique_ptr<Platform::FileLock> lock;
    if (arguments[1] == QStringLiteral("lock")) {
        lock = std::make_unique<Platform::FileLock>(path, true);
        if (!lock->Held()) {
            std::fprintf(stderr, "%s\n", qPrintable(lock->Error()));
            return 1;
        }
    } else if (const QString why = HoldAlone(path); !why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    std::puts("held");
    std::fflush(stdout);
    while (std::fgetc(stdin) != EOF) {
    }
    return 0;
}
