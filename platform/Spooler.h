// What the system's print spooler said of the last job.
#pragma once

#include <QString>

namespace Platform {

// Listens, while it lives, for what the spooler says of the job this thread
// hands it: Qt's Windows engine tells a job the spooler did not take only in
// a warning of its own, which this keeps (and keeps off the console).
class SpoolerWatch
{
public:
    SpoolerWatch();
    // Out of line: on Windows it puts back the message handler it replaced.
    ~SpoolerWatch(); // NOLINT(performance-trivially-destructible)
    SpoolerWatch(const SpoolerWatch&) = delete;
    SpoolerWatch& operator=(const SpoolerWatch&) = delete;
};

// The spooler's refusal of the last job this thread handed to it, in its
// words; empty when it took the job or does not say.
QString SpoolerRefusal();

} // namespace Platform
