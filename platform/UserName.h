// The name the user logged in with.
#pragma once

#include <QString>

namespace Platform {

// Empty when the system does not say.
QString LoginName();

} // namespace Platform
