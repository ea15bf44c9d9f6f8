// Root acting on files as nobody: the effective user and group ids changed, the folder lent to nobody meanwhile.
#include "tests/support/Unprivileged.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uid_t Nobody = 65534;
constexpr gid_t Nogroup = 65534;

// A test that goes on as the wrong user checks nothing it says.
[[noreturn]] void Die(const char* what)
{
    std::perror(what);
    std::abort();
}

} // namespace

struct Unprivileged::Saved
{
    QByteArray folder;
    uid_t owner = 0;
    gid_t group = 0;
    gid_t egid = 0;
    std::vector<gid_t> groups;
};

Unprivileged::Unprivileged(const QString& folder)
{
    if (geteuid() != 0)
        return;
    const QByteArray path = QFile::encodeName(folder);
    struct stat owner = {};
    if (stat(path.constData(), &owner) != 0) {
        problem_ = folder + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    auto saved = std::make_unique<Saved>();
    saved->folder = path;
    saved->owner = owner.st_uid;
    saved->group = owner.st_gid;
    saved->egid = getegid();
    saved->groups.resize(std::size_t(getgroups(0, nullptr)));
    if (getgroups(int(saved->groups.size()), saved->groups.data()) < 0 ||
        chown(path.constData(), Nobody, Nogroup) != 0) {
        problem_ = QStringLiteral("lending ") + folder + QStringLiteral(" to nobody: ") +
                   QString::fromLocal8Bit(std::strerror(errno));
        return;
    }
    saved_ = std::move(saved);
    if (setgroups(0, nullptr) != 0 || setegid(Nogroup) != 0 || seteuid(Nobody) != 0)
        Die("acting as nobody");
    // The folder must be reachable by nobody on its way down from /.
    if (faccessat(AT_FDCWD, path.constData(), R_OK | W_OK | X_OK, AT_EACCESS) != 0)
        problem_ = QStringLiteral("nobody may not work in ") + folder +
                   QStringLiteral(" (a temporary folder inside a private one?)");
}

Unprivileged::~Unprivileged()
{
    if (!saved_)
        return;
    if (seteuid(0) != 0 || setegid(saved_->egid) != 0 || setgroups(saved_->groups.size(), saved_->groups.data()) != 0)
        Die("acting as root again");
    if (chown(saved_->folder.constData(), saved_->owner, saved_->group) != 0)
        std::perror("giving the test's folder back");
}
