// On Linux the machine's readers are ordinary processes of the test's own.
#include "tests/support/HostProgram.h"

HostRun RunHostProgram(const QString& program, const QStringList& arguments, int ms)
{
    return RunOwnProcess(program, arguments, ms);
}
