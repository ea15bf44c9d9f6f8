// The batch's last line: how many receipts, from which number to which, and the total.
#include "batch/Summary.h"

namespace Batch {

void Summary::Add(const Receipt& receipt)
{
    if (count++ == 0)
        first = receipt.Number;
    last = receipt.Number;
    centavos += receipt.ValueCentavos.value_or(0);
}

QString Summary::Line(const QString& where, const Conversions::FormatSettings& format) const
{
    const QString numbers = count == 1 ? first : first + QStringLiteral(" a ") + last;
    return QString::number(count) + (count == 1 ? QStringLiteral(" recibo ") : QStringLiteral(" recibos ")) + where +
           QStringLiteral(" (Nº ") + numbers + QStringLiteral("), total R$ ") +
           Conversions::FormatCentavos(centavos, format);
}

} // namespace Batch
