// The batch's last line: how many receipts, from which number to which, and the total.
#pragma once

#include "conversions/Conversions.h"
#include "record/Receipt.h"

#include <QString>

namespace Batch {

// Added up from the pages as they are drawn, so that it tells what is on them.
struct Summary
{
    int count = 0;
    QString first;
    QString last;
    qint64 centavos = 0;

    void Add(const Receipt& receipt);
    // where: "em FILE" or "na impressora NAME".
    QString Line(const QString& where, const Conversions::FormatSettings& format) const;
};

} // namespace Batch
