// Receipt numbers compared as numbers, and the next number to give.
#include "numbering/Numbering.h"

namespace Numbering {

namespace {

// Reduces typed receipt numbers to keys that can be compared, reads their values and gives the
// number after the largest; Value works on the result of Key, so both ignore blanks and leading
// zeros alike.
bool DigitsOnly(const QString& text)
{
    if (text.isEmpty())
        return false;
    // Compared with '0' to '9' directly, so digits of other scripts count as text.
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

} // namespace

QString Key(const QString& number)
{
    const QString trimmed = number.trimmed();
    if (trimmed.isEmpty())
        return {};
    if (!DigitsOnly(trimmed))
        return trimmed;
    qsizetype first = 0;
    // Stops before the last digit: "042" becomes "42" and "000" becomes "0", never an empty key.
    while (first + 1 < trimmed.size() && trimmed[first] == u'0')
        ++first;
    return trimmed.mid(first);
}

std::optional<qint64> Value(const QString& number)
{
    const QString key = Key(number);
    // Eighteen digits fit a qint64, so the conversion below cannot overflow.
    constexpr qsizetype MaxDigits = 18;
    if (!DigitsOnly(key) || key.size() > MaxDigits)
        return std::nullopt;
    return key.toLongLong();
}

QString Next(std::optional<qint64> largest)
{
    if (!largest)
        return QStringLiteral("1");
    if (*largest >= LargestNumber || *largest < 0)
        return {};
    return QString::number(*largest + 1);
}

} // namespace Numbering
