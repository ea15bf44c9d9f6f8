// The printer a batch prints on: the one named, or the default one.
#pragma once

#include <QPrinterInfo>
#include <QString>

namespace Batch {

struct ChosenPrinter
{
    QString name; // as the batch's last line tells it
    QPrinterInfo info;
};

// asked: the name given with --printer, empty for the default printer.
// Throws BatchFailure (the printer failed) when there is none such, saying
// when there is no printer at all.
ChosenPrinter ChoosePrinter(const QString& asked);

} // namespace Batch
