// What Windows' spooler said of the last job: Qt's Windows print engine
// ends a refused job with its own error (QPrinter::Error), told already.
#include "platform/Spooler.h"

namespace Platform {

QString SpoolerRefusal()
{
    return {};
}

} // namespace Platform
