// A small file system of its own, to fill up: a full disk for the tests.
// Needs recibo_test_host.
#pragma once

#include "tests/support/HostProgram.h"

#include <QString>
#include <QStringList>

// A file system of its own at `folder`, `size` big ("64k", "1m"), to fill up:
// a full disk as the program meets it. Unmounted when it goes. Mounting one
// needs root; a test without it skips.
class SmallDisk
{
public:
    SmallDisk(const QString& folder, const QString& size) : folder_(folder)
    {
        // The machine's own mount: under Wine too, where the folder is one
        // of the machine's.
        const HostRun mount = RunHostProgram(QStringLiteral("mount"),
                                             {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder},
                                             10000);
        if (!mount.finished || mount.exitCode != 0)
            why_ = (QString::fromLocal8Bit(mount.output) + mount.error).trimmed();
        else
            mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_ && RunHostProgram(QStringLiteral("umount"), {folder_}, 10000).exitCode != 0)
            qWarning("umount %s failed: the small disk stays mounted", qPrintable(folder_));
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool Mounted() const { return mounted_; }
    // Why there is none: what mount said, or why it could not run.
    QString Why() const { return why_; }

private:
    QString folder_;
    bool mounted_ = false;
    QString why_;
};

// In a test function: the small disk, or a skip saying why there is none.
#define RECIBO_SMALL_DISK(name, folder, size)                                                                          \
    SmallDisk name((folder), QStringLiteral(size));                                                                    \
    if (!name.Mounted())                                                                                               \
    QSKIP(qPrintable(QStringLiteral("no small file system of our own (mounting a tmpfs needs root): ") + name.Why()))
