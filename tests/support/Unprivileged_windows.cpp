// On Windows a read-only file binds every user, the administrator too: the test acts on files as itself.
#include "tests/support/Unprivileged.h"

struct Unprivileged::Saved
{
};

Unprivileged::Unprivileged(const QString&) {}

Unprivileged::~Unprivileged() = default;
