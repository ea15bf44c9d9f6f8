// A batch stopped: what it tells on standard error and the exit status it ends with, chosen where it stops.
#pragma once

#include "batch/CommandLine.h"
#include "record/Exception.h"

namespace Batch {

// Thrown where the batch cannot go on, with the status that failure means:
// the code that finds the fault knows whether it lies in the input, the
// output, the printer or the book. Nothing is drawn, recorded or put in
// place after it but what its message says.
class BatchFailure : public Exception
{
public:
    // A message the program's name goes before.
    BatchFailure(ExitStatus status, QString message) : Exception(std::move(message)), status_(status) {}

    // Lines that already say where the fault is (the input's name and
    // line), told as they are; none when they were told already.
    static BatchFailure Told(ExitStatus status, QString lines)
    {
        BatchFailure failure(status, std::move(lines));
        failure.told_ = true;
        return failure;
    }

    ExitStatus Status() const { return status_; }
    bool NamesItsPlace() const { return told_; }

private:
    ExitStatus status_;
    bool told_ = false;
};

} // namespace Batch
