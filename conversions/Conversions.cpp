// Number and date conversions under the desktop user's regional settings.
#include "conversions/Conversions.h"

#include "record/Exception.h"

#include <QStringView>
#include <QThreadStorage>

#include <algorithm>
#include <array>
#include <cassert>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <system_error>

namespace Conversions {
namespace {

// A locale's month names, as a thread last asked for them.
struct MonthNames
{
    QLocale locale;
    QStringList months;
};

// Adds one unit in the last place of a string of decimal digits.
void Increment(std::string& digits)
{
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it != '9') {
            ++*it;
            return;
        }
        *it = '0';
    }
    digits.insert(digits.begin(), '1');
}

bool IsAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A hand-written scanner over the text; every accepted character is copied
// into an ASCII form that std::from_chars reads.
class Scanner
{
public:
    explicit Scanner(QStringView text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }

    void SkipSpaces()
    {
        while (!AtEnd() && text_[pos_] == QLatin1Char(' '))
            ++pos_;
    }

    bool Take(QStringView piece)
    {
        if (piece.isEmpty() || !text_.mid(pos_).startsWith(piece))
            return false;
        pos_ += piece.size();
        return true;
    }

    bool TakeAny(const char* chars, char& taken)
    {
        if (AtEnd())
            return false;
        for (const char* c = chars; *c; ++c) {
            if (text_[pos_] == QLatin1Char(*c)) {
                taken = *c;
                ++pos_;
                return true;
            }
        }
        return false;
    }

    // Appends the run of ASCII digits at the cursor; returns how many.
    qsizetype TakeDigits(std::string& out)
    {
        const qsizetype start = pos_;
        while (!AtEnd() && IsAsciiDigit(text_[pos_]))
            out.push_back(static_cast<char>(text_[pos_++].unicode()));
        return pos_ - start;
    }

private:
    QStringView text_;
    qsizetype pos_ = 0;
};

// The parts of an accepted number text, in ASCII.
struct NumberText
{
    bool negative = false;
    std::string integerDigits;
    std::string fractionDigits;
    std::string exponent; // sign and digits, without the 'e'
};

void TakeSign(Scanner& scanner, NumberText& number)
{
    char sign = 0;
    if (scanner.TakeAny("+-", sign))
        number.negative = sign == '-';
}

// Spaces, sign, digits with at most one decimal separator, exponent, spaces.
std::optional<NumberText> ScanPlain(QStringView text, const FormatSettings& settings)
{
    Scanner scanner(text);
    NumberText number;
    scanner.SkipSpaces();
    TakeSign(scanner, number);
    qsizetype digits = scanner.TakeDigits(number.integerDigits);
    if (scanner.Take(settings.decimalSeparator))
        digits += scanner.TakeDigits(number.fractionDigits);
    if (digits == 0)
        return std::nullopt;
    char e = 0;
    if (scanner.TakeAny("Ee", e)) {
        char sign = 0;
        if (scanner.TakeAny("+-", sign))
            number.exponent.push_back(sign);
        if (scanner.TakeDigits(number.exponent) == 0)
            return std::nullopt;
    }
    scanner.SkipSpaces();
    if (!scanner.AtEnd())
        return std::nullopt;
    return number;
}

// Exactly the form FormatNumber writes, so a value shown by the program is
// accepted when the field is left again.
std::optional<NumberText> ScanGrouped(QStringView text, const FormatSettings& settings)
{
    if (settings.thousandSeparator.isEmpty() || settings.thousandSeparator == settings.decimalSeparator)
        return std::nullopt;
    Scanner scanner(text);
    NumberText number;
    scanner.SkipSpaces();
    TakeSign(scanner, number);
    const qsizetype first = scanner.TakeDigits(number.integerDigits);
    if (first < 1 || first > 3 || number.integerDigits.front() == '0')
        return std::nullopt;
    while (scanner.Take(settings.thousandSeparator)) {
        if (scanner.TakeDigits(number.integerDigits) != 3)
            return std::nullopt;
    }
    if (!scanner.Take(settings.decimalSeparator) || scanner.TakeDigits(number.fractionDigits) != 2)
        return std::nullopt;
    scanner.SkipSpaces();
    if (!scanner.AtEnd())
        return std::nullopt;
    return number;
}

// Decimal order of magnitude of the first significant digit (0 for 1 to 9.99),
// the exponent saturated so that any length of text stays in range.
std::int64_t OrderOfMagnitude(const NumberText& number)
{
    std::int64_t exponent = 0;
    bool negative = false;
    for (char c : number.exponent) {
        if (c == '-')
            negative = true;
        else if (c != '+')
            exponent = std::min<std::int64_t>(exponent * 10 + (c - '0'), 1'000'000'000);
    }
    if (negative)
        exponent = -exponent;
    const auto significant = number.integerDigits.find_first_not_of('0');
    if (significant != std::string::npos)
        return static_cast<std::int64_t>(number.integerDigits.size() - significant) - 1 + exponent;
    const auto leading = number.fractionDigits.find_first_not_of('0');
    return -static_cast<std::int64_t>(leading == std::string::npos ? 0 : leading) - 1 + exponent;
}

std::optional<double> ToDouble(const NumberText& number)
{
    std::string ascii;
    if (number.negative)
        ascii.push_back('-');
    ascii += number.integerDigits.empty() ? std::string("0") : number.integerDigits;
    if (!number.fractionDigits.empty())
        ascii += '.' + number.fractionDigits;
    if (!number.exponent.empty())
        ascii += 'e' + number.exponent;

    double value = 0;
    const auto [end, error] = std::from_chars(ascii.data(), ascii.data() + ascii.size(), value);
    if (end != ascii.data() + ascii.size())
        return std::nullopt;
    if (error == std::errc::result_out_of_range) {
        // A value too small for a double (1e-400) is still a number, far below
        // a centavo: it is taken as zero. Only a value too large is refused.
        if (OrderOfMagnitude(number) >= 0)
            return std::nullopt;
        return number.negative ? -0.0 : 0.0;
    }
    if (error != std::errc())
        return std::nullopt;
    return value;
}

// The common case without digit strings: a value whose shortest form has at
// most two decimals. If c/100 reads back as the value, the shortest form is
// c/100 itself, since below 1e9 two texts of two decimals never read back as
// the same double. Gives that count c, or no value.
std::optional<std::int64_t> WholeCentavosCount(double value)
{
    if (!(std::fabs(value) < 1e9))
        return std::nullopt;
    const double scaled = std::nearbyint(value * 100.0);
    if (scaled / 100.0 != value)
        return std::nullopt;
    return static_cast<std::int64_t>(scaled);
}

bool WholeCentavos(double value, Centavos& result)
{
    const std::optional<std::int64_t> count = WholeCentavosCount(value);
    if (!count)
        return false;
    const std::int64_t cents = *count < 0 ? -*count : *count;
    std::array<char, 24> buffer; // NOLINT(cppcoreguidelines-pro-type-member-init): written by to_chars
    const auto end = std::to_chars(buffer.data(), buffer.data() + buffer.size(), cents / 100).ptr;
    result.integerDigits.assign(buffer.data(), end);
    result.decimals = {static_cast<char>('0' + cents % 100 / 10), static_cast<char>('0' + cents % 10)};
    result.negative = *count < 0;
    return true;
}

} // namespace

Centavos RoundToCentavos(double value)
{
    assert(std::isfinite(value));
    Centavos result;
    if (WholeCentavos(value, result))
        return result;
    // Shortest round-trip digits: d.ddde±x.
    std::array<char, 64> buffer{};
    const auto written =
        std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
    const std::string text(buffer.data(), written.ptr);

    const bool negative = text.front() == '-';
    const auto e = text.find('e');
    std::string digits;
    for (char c : text.substr(negative ? 1 : 0, e - (negative ? 1 : 0)))
        if (c != '.')
            digits.push_back(c);
    int exponent = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exponent);

    // Integer digits and three decimals (the third decides the rounding).
    const int integerCount = exponent + 1;
    std::string fixed;
    if (integerCount <= 0) {
        fixed.assign(1 + static_cast<std::size_t>(std::min(-integerCount, 3)), '0');
        fixed += digits;
        fixed.resize(4, '0');
    } else {
        fixed = digits;
        fixed.resize(static_cast<std::size_t>(integerCount) + 3, '0');
    }
    const char decider = fixed.back();
    fixed.pop_back();
    if (decider >= '5')
        Increment(fixed);

    std::string integer = fixed.substr(0, fixed.size() - 2);
    integer.erase(0, std::min(integer.find_first_not_of('0'), integer.size() - 1));
    result.integerDigits = integer;
    result.decimals = fixed.substr(fixed.size() - 2);
    result.negative = negative && (integer != "0" || result.decimals != "00");
    return result;
}

FormatSettings FormatSettings::System()
{
    return Of(QLocale::system());
}

FormatSettings FormatSettings::Of(const QLocale& locale)
{
    return {locale.decimalPoint(), locale.groupSeparator(), locale};
}

std::optional<double> TryStrToFloat(const QString& text, const FormatSettings& settings)
{
    std::optional<NumberText> number = ScanPlain(text, settings);
    if (!number)
        number = ScanGrouped(text, settings);
    if (!number)
        return std::nullopt;
    return ToDouble(*number);
}

std::optional<qint64> ToCentavos(double value)
{
    // 9.2e16 centavos is the most a signed 64-bit count holds.
    if (!std::isfinite(value) || std::fabs(value) >= 9e16)
        return std::nullopt;
    if (const std::optional<std::int64_t> whole = WholeCentavosCount(value))
        return *whole;
    const Centavos centavos = RoundToCentavos(value);
    qint64 count = 0;
    for (const char digit : centavos.integerDigits + centavos.decimals)
        count = count * 10 + (digit - '0');
    return centavos.negative ? -count : count;
}

double StrToFloat(const QString& text, const FormatSettings& settings)
{
    if (const std::optional<double> value = TryStrToFloat(text, settings))
        return *value;
    throw EConvertError(QLatin1Char('\'') + text + QStringLiteral("' is not a valid floating point value"));
}

namespace {

// Sign, integer digits grouped in threes, decimal separator, two decimals.
QString Grouped(bool negative, const std::string& digits, const std::string& decimals, const FormatSettings& settings)
{
    QString result;
    if (negative)
        result += QLatin1Char('-');
    for (std::size_t i = 0; i < digits.size(); ++i) {
        if (i > 0 && (digits.size() - i) % 3 == 0)
            result += settings.thousandSeparator;
        result += QLatin1Char(digits[i]);
    }
    return result + settings.decimalSeparator + QString::fromLatin1(decimals);
}

} // namespace

QString FormatNumber(double value, const FormatSettings& settings)
{
    const Centavos centavos = RoundToCentavos(value);
    return Grouped(centavos.negative, centavos.integerDigits, centavos.decimals, settings);
}

QString FormatCentavos(qint64 centavos, const FormatSettings& settings)
{
    // Unsigned, so that the smallest qint64 has a magnitude too.
    const quint64 magnitude = centavos < 0 ? 0 - static_cast<quint64>(centavos) : static_cast<quint64>(centavos);
    const unsigned cents = unsigned(magnitude % 100);
    const std::string decimals{char('0' + cents / 10), char('0' + cents % 10)};
    return Grouped(centavos < 0, std::to_string(magnitude / 100), decimals, settings);
}

QString DateInWords(const QDate& date, const QLocale& locale)
{
    return QString::number(date.day()).rightJustified(2, QLatin1Char('0')) + QStringLiteral(" de ") +
           locale.monthName(date.month(), QLocale::LongFormat) + QStringLiteral(" de ") +
           QString::number(date.year()).rightJustified(4, QLatin1Char('0'));
}

namespace {

// The number of a field of minDigits to maxDigits ASCII digits, or -1.
int Digits(QStringView field, int minDigits, int maxDigits)
{
    if (field.size() < minDigits || field.size() > maxDigits)
        return -1;
    int value = 0;
    for (const QChar c : field) {
        if (!IsAsciiDigit(c))
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

DateRead ReadDate(const QString& text, const QLocale& locale)
{
    // Read by hand rather than by a regular expression: a batch reads a date
    // a row.
    const QString simple = text.simplified();
    int year = -1, month = -1, day = -1;
    if (const QList<QStringView> brazilian = QStringView(simple).split(u'/'); brazilian.size() == 3) {
        day = Digits(brazilian[0], 1, 2);
        month = Digits(brazilian[1], 1, 2);
        year = Digits(brazilian[2], 4, 4);
        if (const int shortYear = Digits(brazilian[2], 2, 2); shortYear >= 0)
            year = 2000 + shortYear;
    } else if (const QList<QStringView> iso = QStringView(simple).split(u'-'); iso.size() == 3) {
        year = Digits(iso[0], 4, 4);
        month = Digits(iso[1], 2, 2);
        day = Digits(iso[2], 2, 2);
    } else if (const QList<QStringView> words = QStringView(simple).split(QStringLiteral(" de ")); words.size() == 3) {
        day = Digits(words[0], 1, 2);
        year = Digits(words[2], 4, 4);
        // The locale's names, asked once a thread: a batch reads a date a row.
        // Kept by Qt's own thread storage, not thread_local: MinGW's runtime
        // frees a thread_local's storage before its destructor runs, which
        // then writes to freed heap as a thread that read a date ends.
        static QThreadStorage<MonthNames> perThread;
        MonthNames& names = perThread.localData();
        QLocale& named = names.locale;
        QStringList& months = names.months;
        if (months.isEmpty() || named != locale) {
            named = locale;
            months.clear();
            for (int m = 1; m <= 12; ++m)
                months << locale.monthName(m, QLocale::LongFormat);
        }
        for (int m = 1; m <= 12 && month < 0; ++m)
            if (words[1].compare(months[m - 1], Qt::CaseInsensitive) == 0)
                month = m;
    }
    if (year < 0 || month < 0 || day < 0)
        return {};
    const QDate date(year, month, day);
    return {date.isValid() ? DateRead::Valid : DateRead::Invalid, date};
}

} // namespace Conversions
