// Number and date conversions under the desktop user's regional settings.
#pragma once

#include <QDate>
#include <QLocale>
#include <QString>

#include <optional>
#include <string>

// Number and date conversions that follow the desktop user's regional settings.
namespace Conversions {

// An amount rounded to whole centavos: sign, integer digits (no leading zeros,
// "0" for less than one) and exactly two decimal digits.
struct Centavos
{
    bool negative = false;
    std::string integerDigits = "0";
    std::string decimals = "00";
};

// Rounds half-up at the second decimal of the value's shortest round-trip
// decimal form (what std::to_chars prints), so k/100.0 gives exactly k
// centavos and 2.675 gives 2.68. A result of zero is never negative.
// Requires a finite value.
Centavos RoundToCentavos(double value);

// The regional separators, read from QLocale::system() at each call.
struct FormatSettings
{
    QString decimalSeparator;
    QString thousandSeparator;
    QLocale locale;

    static FormatSettings System();
    static FormatSettings Of(const QLocale& locale);
};

// Text to floating value: optional spaces, optional sign, digits with at most
// one decimal separator and at least one digit, optional exponent, optional
// spaces; or exactly the form FormatNumber writes. Throws EConvertError
// "'<text>' is not a valid floating point value" otherwise.
double StrToFloat(const QString& text, const FormatSettings& settings = FormatSettings::System());

// StrToFloat without the error: no value when the text is no number.
std::optional<double> TryStrToFloat(const QString& text, const FormatSettings& settings = FormatSettings::System());

// The value in whole centavos, rounded as RoundToCentavos does; no value for
// a value that is not finite or too large for 64 bits of centavos.
std::optional<qint64> ToCentavos(double value);

// "%n": sign, integer digits grouped in threes, decimal separator, two decimals.
QString FormatNumber(double value, const FormatSettings& settings = FormatSettings::System());

// FormatNumber of an amount kept in centavos, exact for any count of them.
QString FormatCentavos(qint64 centavos, const FormatSettings& settings = FormatSettings::System());

// "dd de mmmm de yyyy" with the regional month name.
QString DateInWords(const QDate& date, const QLocale& locale = QLocale::system());

// A date as spreadsheets and the window write it: DD/MM/AAAA (D/M and a
// two-digit year, 20AA, too), AAAA-MM-DD, or in words as DateInWords writes
// it ("5 de dezembro de 2026", the month in any case). Invalid: written so
// but no day of the calendar (31/02/2026); None: not written so.
struct DateRead
{
    enum Form { None, Valid, Invalid } form = None;
    QDate date;
};
DateRead ReadDate(const QString& text, const QLocale& locale = QLocale::system());

} // namespace Conversions
