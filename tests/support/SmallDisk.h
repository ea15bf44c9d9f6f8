// A small file system of its own, to fill up: a full disk for the tests.
#pragma once

#include <QProcess>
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
        QProcess mount;
        mount.setProcessChannelMode(QProcess::MergedChannels);
        mount.start(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                              QStringLiteral("size=") + size, QStringLiteral("tmpfs"), folder});
        if (!mount.waitForFinished(10000) || mount.exitStatus() != QProcess::NormalExit)
            why_ = mount.errorString();
        else if (mount.exitCode() != 0)
            why_ = QString::fromLocal8Bit(mount.readAll()).trimmed();
        else
            mounted_ = true;
    }
    ~SmallDisk()
    {
        if (mounted_ && QProcess::execute(QStringLiteral("umount"), {folder_}) != 0)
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
