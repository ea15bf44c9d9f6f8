// Lets a test run as root act on files as nobody, for checks of files it may not write.
#pragma once

#include <QFile>
#include <QString>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

// Checks of files the program may not write mean nothing to root, who may
// write anywhere. While one of these lives, root acts on files as nobody, in
// `folder`, which nobody is lent for the while; for anyone else it changes
// nothing. Only the effective ids change, so the test is root again when it
// goes: the rest of the test, and every program it starts from the build
// tree (which nobody may not reach in a private folder), runs as before.
class Unprivileged
{
public:
    explicit Unprivileged(const QString& folder) : folder_(QFile::encodeName(folder))
    {
        if (geteuid() != 0)
            return;
        struct stat owner = {};
        if (stat(folder_.constData(), &owner) != 0) {
            problem_ = folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        owner_ = owner.st_uid;
        group_ = owner.st_gid;
        egid_ = getegid();
        groups_.resize(std::size_t(getgroups(0, nullptr)));
        if (getgroups(int(groups_.size()), groups_.data()) < 0 || chown(folder_.constData(), Nobody, Nogroup) != 0) {
            problem_ = QStringLiteral("lending ") + folder + QStringLiteral(" to nobody: ") +
                       QString::fromLocal8Bit(std::strerror(errno));
            return;
        }
        active_ = true;
        if (setgroups(0, nullptr) != 0 || setegid(Nogroup) != 0 || seteuid(Nobody) != 0)
            Die("acting as nobody");
        // The folder must be reachable by nobody on its way down from /.
        if (faccessat(AT_FDCWD, folder_.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
            problem_ = QStringLiteral("nobody may not work in ") + folder +
                       QStringLiteral(" (a temporary folder inside a private one?)");
    }

    ~Unprivileged()
    {
        if (!active_)
            return;
        if (seteuid(0) != 0 || setegid(egid_) != 0 || setgroups(groups_.size(), groups_.data()) != 0)
            Die("acting as root again");
        if (chown(folder_.constData(), owner_, group_) != 0)
            std::perror("giving the test's folder back");
    }

    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Empty when the check can be made as one who may not write everywhere.
    QString Problem() const { return problem_; }

private:
    static constexpr uid_t Nobody = 65534;
    static constexpr gid_t Nogroup = 65534;

    // A test that goes on as the wrong user checks nothing it says.
    [[noreturn]] static void Die(const char* what)
    {
        std::perror(what);
        std::abort();
    }

    QByteArray folder_;
    QString problem_;
    bool active_ = false;
    uid_t owner_ = 0;
    gid_t group_ = 0;
    gid_t egid_ = 0;
    std::vector<gid_t> groups_;
};

// In a test function: from here to its end, files are used as nobody, in
// `folder`, or the test skips saying why it cannot be.
#define RECIBO_AS_NOBODY(name, folder)                                                                                 \
    const Unprivileged name(folder);                                                                                   \
    if (!name.Problem().isEmpty())                                                                                     \
    QSKIP(qPrintable(name.Problem()))
