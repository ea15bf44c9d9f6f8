#pragma once

#include <QByteArray>
#include <QDir>
#include <QTemporaryDir>

#include <cstdio>
#include <cstdlib>
#include <grp.h>
#include <unistd.h>

// Tests of files the program may not write mean nothing to root, who may
// write anywhere: run as that test does, as nobody. Call first in main().
inline void DropRootPrivileges()
{
    if (geteuid() != 0)
        return;
    constexpr gid_t Nogroup = 65534;
    constexpr uid_t Nobody = 65534;
    if (setgroups(0, nullptr) != 0 || setgid(Nogroup) != 0 || setuid(Nobody) != 0) {
        std::perror("dropping root privileges");
        std::exit(2);
    }
    // Nobody's home is no folder of its own; this one goes at exit.
    static QTemporaryDir home(QDir::tempPath() + QStringLiteral("/recibo-test-home-XXXXXX"));
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    unsetenv("XDG_RUNTIME_DIR");
}
