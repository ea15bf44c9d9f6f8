// What CUPS said of the last job.
#include "platform/Spooler.h"

#include <dlfcn.h>

namespace Platform {

// CUPS keeps its answer itself (below).
SpoolerWatch::SpoolerWatch() = default;
SpoolerWatch::~SpoolerWatch() = default;

// Qt hands the job to CUPS at the end and keeps the answer to itself; libcups
// keeps the last answer of this thread. The library is read where Qt's print
// plugin has loaded it, rather than linked into every start of the program.
QString SpoolerRefusal()
{
    void* cups = dlopen("libcups.so.2", RTLD_LAZY | RTLD_NOLOAD);
    if (!cups)
        return {};
    using LastError = int (*)();
    using LastErrorString = const char* (*)();
    const auto lastError = reinterpret_cast<LastError>(dlsym(cups, "cupsLastError"));
    const auto lastErrorString = reinterpret_cast<LastErrorString>(dlsym(cups, "cupsLastErrorString"));
    constexpr int LastSuccessStatus = 0x0007; // IPP_STATUS_OK_EVENTS_COMPLETE
    QString refusal;
    if (lastError && lastErrorString && lastError() > LastSuccessStatus)
        refusal = QString::fromLocal8Bit(lastErrorString());
    dlclose(cups);
    return refusal;
}

} // namespace Platform
