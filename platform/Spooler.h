// What the system's print spooler said of the last job.
#pragma once

#include <QString>

namespace Platform {

// The spooler's refusal of the last job this thread handed to it, in its
// words; empty when it took the job or does not say.
QString SpoolerRefusal();

} // namespace Platform
