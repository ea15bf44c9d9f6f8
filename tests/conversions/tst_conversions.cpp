// Tests of the regional number and date conversions.
#include "conversions/Conversions.h"
#include "record/Exception.h"

#include <QtTest>

#include <cfloat>
#include <charconv>
#include <cmath>
#include <limits>

using namespace Conversions;

// The regional conversions under Brazilian, US and French settings (French
// groups with a narrow no-break space, U+202F).
class ConversionsTest : public QObject
{
    Q_OBJECT

private slots:
    // Runs before the other slots; if it fails, Qt Test runs none of them, so wrong locale data
    // shows as one failure and not as dozens.
    void initTestCase();

    // A slot ending in _data fills the table for the slot named without the ending, which then
    // runs once per row. Renaming one of a pair without the other leaves the test without its
    // rows.
    void roundToCentavos_data();
    void roundToCentavos();
    void everyCentavoAmountRoundsToItself();

    void acceptedTexts_data();
    void acceptedTexts();
    void refusedTexts_data();
    void refusedTexts();
    void tinyValuesAreZero_data();
    void tinyValuesAreZero();
    void noGroupedFormWithoutADistinctSeparator();

    void formatNumber_data();
    void formatNumber();
    void formatNumberOfAHugeValue();
    void centavosShowAsTheirValue_data();
    void centavosShowAsTheirValue();
    void centavosInTheBrazilianForm_data();
    void centavosInTheBrazilianForm();
    void formattedValuesConvertBack_data();
    void formattedValuesConvertBack();

    void dateInWords_data();
    void dateInWords();
    void datesAsSpreadsheetsWriteThem_data();
    void datesAsSpreadsheetsWriteThem();
    void aDateInWordsReadsBack();
};

namespace {

// Written by its code because it looks like an ordinary space in an editor, and the tests tell the
// two apart.
const QChar NarrowNoBreakSpace(0x202F);

// Named locales, so that the results do not depend on the settings of the machine running the
// tests.
const QLocale PtBR(QStringLiteral("pt_BR"));
const QLocale EnUS(QStringLiteral("en_US"));
const QLocale FrFR(QStringLiteral("fr_FR"));

// Joins the parts with a full stop whatever the locale, so a row can state a whole amount as one
// text: a negative amount with the digits 1234 and 50 gives "-1234.50".
QString Expanded(const Centavos& c)
{
    return QString::fromLatin1((c.negative ? "-" : "") + c.integerDigits + "." + c.decimals);
}

// The double that the digits of a rounded amount stand for.
double ValueOfDigits(const Centavos& c)
{
    // from_chars ignores the locale and gives the double nearest to the digits, the same one that
    // the literal 2.68 has for "2.68". This keeps the expected value independent of StrToFloat,
    // which is what it is compared with.
    const std::string text = (c.negative ? "-" : "") + c.integerDigits + "." + c.decimals;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

void ConversionsTest::initTestCase()
{
    // The non-ASCII group separator these tests rely on.
    QCOMPARE(FrFR.groupSeparator(), QString(NarrowNoBreakSpace));
    // The Brazilian group separator is the US decimal one, which is what makes a text such as
    // "1.500" ambiguous in the tables below.
    QCOMPARE(PtBR.groupSeparator(), QStringLiteral("."));
}

void ConversionsTest::roundToCentavos_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "0.00";
    // A zero carries no minus, whether it came in as negative zero or, as -0.004 below, became
    // zero by rounding.
    QTest::newRow("negative zero") << -0.0 << "0.00";
    QTest::newRow("below half a centavo") << 0.004 << "0.00";
    QTest::newRow("negative below half a centavo") << -0.004 << "0.00";
    QTest::newRow("half a centavo") << 0.005 << "0.01";
    QTest::newRow("1,005 (binary 1.00499...)") << 1.005 << "1.01";
    QTest::newRow("2,675 (binary 2.67499...)") << 2.675 << "2.68";
    QTest::newRow("0,125") << 0.125 << "0.13";
    QTest::newRow("negative half rounds away from zero") << -0.005 << "-0.01";
    // The carry runs through both decimals into the integer digits, and in the next row it adds a
    // digit: 999999.995 gives 1000000.00.
    QTest::newRow("carry into the integer") << 9.995 << "10.00";
    QTest::newRow("carry into a new digit") << 999999.995 << "1000000.00";
    // Rounding must happen once: going through 0.005 first would turn this into 0.01.
    QTest::newRow("just below a half") << 0.0049999 << "0.00";
    QTest::newRow("upper bound") << 999999.99 << "999999.99";
    QTest::newRow("whole") << 1000000.0 << "1000000.00";
    QTest::newRow("many decimals") << 123456.789 << "123456.79";
    QTest::newRow("negative") << -1234.5 << "-1234.50";
    // The smallest positive double.
    QTest::newRow("tiny") << 5e-324 << "0.00";
    QTest::newRow("1e22") << 1e22 << "10000000000000000000000.00";
    // Past the digits of the shortest form come zeros, not the digits of the exact binary value.
    QTest::newRow("1e300") << 1e300 << "1" + QString(300, '0') + ".00";
    // DBL_MAX is 1.7976931348623157e308: 17 digits and 292 zeros make the 309 digits of its
    // integer part.
    QTest::newRow("largest double") << DBL_MAX << "17976931348623157" + QString(292, '0') + ".00";
    QTest::newRow("lowest double") << -DBL_MAX << "-17976931348623157" + QString(292, '0') + ".00";
}

void ConversionsTest::roundToCentavos()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Expanded(RoundToCentavos(value)), expected);
}

// Compares each result with digits worked out in whole numbers, where no binary rounding can creep
// into the expectation.
void ConversionsTest::everyCentavoAmountRoundsToItself()
{
    // k/100.0 is seldom exact in binary; its shortest form is k centavos.
    auto check = [](long long k) {
        const std::string digits = std::to_string(k / 100);
        // Adding 100 and dropping the first character keeps the leading zero: k = 1205 leaves 5,
        // then 105, then "05".
        const std::string decimals = std::to_string(100 + k % 100).substr(1);
        const Centavos c = RoundToCentavos(static_cast<double>(k) / 100.0);
        return !c.negative && c.integerDigits == digits && c.decimals == decimals;
    };
    // Each amount up to 20,000.00 is tried, then strides of 999,983 centavos up to a billion,
    // about 100,000 more. The stride shares no factor with 100, so the two decimals still go
    // through all their values.
    for (long long k = 0; k <= 100'000'000'000LL; k += k < 2'000'000 ? 1 : 999'983) {
        // The lambda returns a bool and the failure is raised here, since QFAIL inside it would
        // leave the lambda alone and the loop would go on.
        if (!check(k))
            QFAIL(qPrintable("centavos: " + QString::number(k)));
    }
}

// Two forms are accepted: a plain number, with optional decimals and exponent, and the grouped
// form with exactly two decimals, as FormatNumber writes it.
void ConversionsTest::acceptedTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("pt plain") << PtBR << "5999,99" << 5999.99;
    QTest::newRow("pt integer") << PtBR << "1000000" << 1000000.0;
    // Spaces around the number are dropped; a tab, a newline or a no-break space is refused in the
    // next table.
    QTest::newRow("pt spaces around") << PtBR << "  12,5  " << 12.5;
    QTest::newRow("pt plus") << PtBR << "+3" << 3.0;
    QTest::newRow("pt minus") << PtBR << "-5" << -5.0;
    QTest::newRow("pt space before sign") << PtBR << " -5" << -5.0;
    // Digits on one side of the separator are enough, here and in the next row. The separator
    // alone is refused.
    QTest::newRow("pt trailing separator") << PtBR << "7," << 7.0;
    QTest::newRow("pt leading separator") << PtBR << ",25" << 0.25;
    QTest::newRow("pt leading zeros") << PtBR << "000123" << 123.0;
    QTest::newRow("pt exponent") << PtBR << "1,5E3" << 1500.0;
    QTest::newRow("pt small exponent") << PtBR << "25e-2" << 0.25;
    QTest::newRow("pt signed exponent") << PtBR << "2e+2" << 200.0;
    QTest::newRow("pt huge exponent") << PtBR << "1e300" << 1e300;
    // Length alone is no reason to refuse: 401 zeros before the 1 leave the value at 1.
    QTest::newRow("pt many digits") << PtBR << "0" + QString(400, '0') + "1" << 1.0;
    // A zero stays zero whatever its exponent, even one too large for an integer type; with a 1 in
    // front the same exponent is refused as too large.
    QTest::newRow("pt zero exponent huge") << PtBR << "0e99999999999999999999" << 0.0;
    QTest::newRow("pt grouped") << PtBR << "5.999,99" << 5999.99;
    QTest::newRow("pt grouped million") << PtBR << "1.000.000,00" << 1000000.0;
    QTest::newRow("pt grouped negative") << PtBR << "-1.234,50" << -1234.5;
    QTest::newRow("pt shown negative") << PtBR << "-5,00" << -5.0;
    QTest::newRow("pt shown zero") << PtBR << "0,00" << 0.0;
    QTest::newRow("pt grouped with spaces") << PtBR << " 12.345,67 " << 12345.67;
    QTest::newRow("en plain") << EnUS << "5999.99" << 5999.99;
    QTest::newRow("en grouped") << EnUS << "5,999.99" << 5999.99;
    QTest::newRow("en grouped million") << EnUS << "-1,000,000.00" << -1000000.0;
    QTest::newRow("fr plain") << FrFR << "12,5" << 12.5;
    // The group separator must be the narrow no-break space itself. An ASCII space in its place is
    // refused below.
    QTest::newRow("fr grouped") << FrFR << "1" + QString(NarrowNoBreakSpace) + "234,56" << 1234.56;
}

void ConversionsTest::acceptedTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    // QCOMPARE on doubles allows a relative difference of about one part in 10^12, and takes 0.0
    // and -0.0 as equal.
    QCOMPARE(StrToFloat(text, FormatSettings::Of(locale)), value);
}

// Refusing is the rule in doubt: a text that could be read as two different amounts must raise an
// error and not yield one of them.
void ConversionsTest::refusedTexts_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << PtBR << "";
    QTest::newRow("spaces only") << PtBR << "   ";
    QTest::newRow("separator only") << PtBR << ",";
    QTest::newRow("sign only") << PtBR << "-";
    QTest::newRow("two signs") << PtBR << "+-1";
    QTest::newRow("space after sign") << PtBR << "- 1";
    QTest::newRow("inner space") << PtBR << "1 000";
    QTest::newRow("letters") << PtBR << "abc";
    QTest::newRow("trailing letter") << PtBR << "12a";
    QTest::newRow("two decimal separators") << PtBR << "1,2,3";
    // The full stop groups thousands here, and 5999 is too long for a first group, so this is
    // neither a plain nor a grouped number.
    QTest::newRow("wrong decimal separator") << PtBR << "5999.99";
    QTest::newRow("exponent without digits") << PtBR << "1e";
    QTest::newRow("exponent sign without digits") << PtBR << "1e+";
    QTest::newRow("exponent alone") << PtBR << "e5";
    QTest::newRow("decimal exponent") << PtBR << "1e2,5";
    // This row and the next four are spellings that C's strtod takes as numbers; they must not
    // pass as amounts.
    QTest::newRow("inf") << PtBR << "inf";
    QTest::newRow("infinity") << PtBR << "-Infinity";
    QTest::newRow("nan") << PtBR << "nan";
    QTest::newRow("hexadecimal") << PtBR << "0x1A";
    QTest::newRow("hexadecimal float") << PtBR << "0x1p3";
    QTest::newRow("tab") << PtBR << "\t1";
    QTest::newRow("newline") << PtBR << "1\n";
    QTest::newRow("no-break space") << PtBR << QString(QChar(0x00A0)) + "1";
    // This and the fullwidth one below are decimal digits in Unicode, but the conversion takes
    // just 0 to 9.
    QTest::newRow("arabic-indic digit") << PtBR << QString(QChar(0x0661));
    QTest::newRow("fullwidth digit") << PtBR << QString(QChar(0xFF11));
    // Beyond the largest double, about 1.8e308, a text is refused and does not become infinity.
    QTest::newRow("too large") << PtBR << "1e400";
    QTest::newRow("too large negative") << PtBR << "-1e309";
    QTest::newRow("too large exponent") << PtBR << "1e99999999999999999999";
    // A 1 and 100,000 zeros: the same overflow reached by length, without an exponent.
    QTest::newRow("too many digits") << PtBR << "1" + QString(100000, '0');
    QTest::newRow("markup") << PtBR << "<b>1</b>";
    // The message must quote these directives as typed, not treat them as places to fill in.
    QTest::newRow("format directives") << PtBR << "%s%n%1";
    // The thousands separator only in the form the program shows.
    QTest::newRow("group, one decimal digit") << PtBR << "1.5";
    // A Brazilian may mean 1500 and someone used to US settings 1.5. Without the two decimals
    // nothing settles it.
    QTest::newRow("group without decimals") << PtBR << "1.500";
    // Groups after the first need exactly three digits, the first has one to three and does not
    // begin with zero; this row and the four below break one or another of these.
    QTest::newRow("short group") << PtBR << "15.00,0";
    QTest::newRow("long group") << PtBR << "1.0000,00";
    QTest::newRow("first group too long") << PtBR << "1000.000,00";
    QTest::newRow("leading zero group") << PtBR << "01.000,00";
    QTest::newRow("zero group") << PtBR << "0.000,00";
    QTest::newRow("group, one decimal") << PtBR << "1.000,0";
    QTest::newRow("group, three decimals") << PtBR << "1.000,000";
    // An exponent belongs to the plain form and cannot follow a grouped one.
    QTest::newRow("group with exponent") << PtBR << "1.000,00e2";
    QTest::newRow("doubled group separator") << PtBR << "1..000,00";
    QTest::newRow("leading group separator") << PtBR << ".000,00";
    QTest::newRow("trailing group separator") << PtBR << "1.000.,00";
    QTest::newRow("group, trailing text") << PtBR << "1.000,00x";
    QTest::newRow("en comma decimal") << EnUS << "5999,99";
    // The comma groups thousands in this locale, so this is a group of one digit and not one and a
    // half.
    QTest::newRow("en group short") << EnUS << "1,5";
    QTest::newRow("fr ascii space as group") << FrFR << "1 234,56";
    QTest::newRow("fr full stop as group") << FrFR << "1.234,56";
}

void ConversionsTest::refusedTexts()
{
    QFETCH(QLocale, locale);
    QFETCH(QString, text);
    try {
        const double value = StrToFloat(text, FormatSettings::Of(locale));
        // Reached when nothing was thrown; the value read goes into the failure to show how the
        // text was taken.
        QFAIL(qPrintable("accepted as " + QString::number(value)));
    } catch (const EConvertError& error) {
        // The message quotes the text as it was given, spaces and control characters included, and
        // stays in English under the three locales.
        QCOMPARE(error.Message(), "'" + text + "' is not a valid floating point value");
    }
}

void ConversionsTest::tinyValuesAreZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("negative");

    QTest::newRow("1e-400") << "1e-400" << false;
    QTest::newRow("-1e-400") << "-1e-400" << true;
    // The size that counts is the whole number's: 1000e-400 is 1e-397, still below the smallest
    // double, near 5e-324.
    QTest::newRow("large mantissa") << "1000e-400" << false;
    // The exponent itself is beyond any integer type, and with a minus it must lead to zero and
    // not to a refusal.
    QTest::newRow("huge negative exponent") << "5e-99999999999999999999" << false;
    QTest::newRow("leading zeros") << "0,0001e-330" << false;
}

// A value too small for a double is still a number: it is taken as zero.
void ConversionsTest::tinyValuesAreZero()
{
    QFETCH(QString, text);
    QFETCH(bool, negative);
    const double value = StrToFloat(text, FormatSettings::Of(PtBR));
    QCOMPARE(value, 0.0);
    // QCOMPARE above cannot tell -0.0 from 0.0, so the sign is checked by its bit. Reading keeps
    // it, while the shown form on the next line drops it.
    QCOMPARE(std::signbit(value), negative);
    QCOMPARE(FormatNumber(value, FormatSettings::Of(PtBR)), QStringLiteral("0,00"));
}

void ConversionsTest::noGroupedFormWithoutADistinctSeparator()
{
    // The first text is the decimal separator and the second the group's. When they are the same,
    // the comma is taken as the decimal one and the grouped form is given up.
    const FormatSettings same{",", ",", QLocale::c()};
    QCOMPARE(StrToFloat("1,5", same), 1.5);
    // Read as groups this would be 1000.00; as a plain number it has two decimal separators, so it
    // is refused.
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToFloat("1,000,00", same));

    // With no group separator, the digits are written in one run and read back as a plain number.
    const FormatSettings none{",", "", QLocale::c()};
    QCOMPARE(FormatNumber(1234567.0, none), QStringLiteral("1234567,00"));
    QCOMPARE(StrToFloat("1234567,00", none), 1234567.0);
}

void ConversionsTest::formatNumber_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pt example") << PtBR << 5999.99 << "5.999,99";
    QTest::newRow("pt zero") << PtBR << 0.0 << "0,00";
    QTest::newRow("pt negative zero") << PtBR << -0.0 << "0,00";
    // The sign is decided after rounding, so no "-0,00" is shown.
    QTest::newRow("pt negative rounding to zero") << PtBR << -0.004 << "0,00";
    QTest::newRow("pt below one") << PtBR << 0.5 << "0,50";
    QTest::newRow("pt three digits") << PtBR << 999.99 << "999,99";
    QTest::newRow("pt four digits") << PtBR << 1000.0 << "1.000,00";
    // Grouping follows rounding: 999.995 has three integer digits, but its rounded amount has four
    // and needs a separator.
    QTest::newRow("pt rounding carries a group") << PtBR << 999.995 << "1.000,00";
    QTest::newRow("pt million") << PtBR << 1000000.0 << "1.000.000,00";
    QTest::newRow("pt negative") << PtBR << -5.0 << "-5,00";
    QTest::newRow("pt negative grouped") << PtBR << -1234567.891 << "-1.234.567,89";
    QTest::newRow("pt half up") << PtBR << 2.675 << "2,68";
    QTest::newRow("pt half a centavo") << PtBR << 0.005 << "0,01";
    QTest::newRow("pt 1,005") << PtBR << 1.005 << "1,01";
    QTest::newRow("en example") << EnUS << 5999.99 << "5,999.99";
    QTest::newRow("en negative") << EnUS << -1000000.0 << "-1,000,000.00";
    QTest::newRow("fr grouped") << FrFR << 1234567.5
                                << "1" + QString(NarrowNoBreakSpace) + "234" + QString(NarrowNoBreakSpace) + "567,50";
}

void ConversionsTest::formatNumber()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatNumber(value, FormatSettings::Of(locale)), expected);
}

void ConversionsTest::formatNumberOfAHugeValue()
{
    const QString shown = FormatNumber(1e300, FormatSettings::Of(PtBR));
    // 1e300 has 301 digits: the 1 and a hundred groups of three zeros.
    QCOMPARE(shown, "1" + QStringLiteral(".000").repeated(100) + ",00");
    QCOMPARE(StrToFloat(shown, FormatSettings::Of(PtBR)), 1e300);
}

void ConversionsTest::centavosShowAsTheirValue_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<qint64>("centavos");
    // Three locales by ten amounts give 30 rows. The largest, 2 to the 52nd power, still converts
    // to a double exactly, which the test needs because its expected text goes through one.
    for (const QLocale& locale : {PtBR, EnUS, FrFR})
        for (const qint64 centavos : {qint64(0), qint64(1), qint64(-1), qint64(99), qint64(100), qint64(-500),
                                      qint64(99999), qint64(100000), qint64(-123456789), qint64(1) << 52})
            QTest::addRow("%s %lld", qPrintable(locale.name()), static_cast<long long>(centavos)) << locale << centavos;
}

// An amount kept in centavos shows as the value field shows that value.
void ConversionsTest::centavosShowAsTheirValue()
{
    QFETCH(QLocale, locale);
    QFETCH(qint64, centavos);
    // FormatCentavos starts from a whole number and FormatNumber from a double, so this holds the
    // two to the same signs, groups and decimals: -500 must show as -5.0 does.
    QCOMPARE(FormatCentavos(centavos, FormatSettings::Of(locale)),
             FormatNumber(double(centavos) / 100.0, FormatSettings::Of(locale)));
}

void ConversionsTest::centavosInTheBrazilianForm_data()
{
    QTest::addColumn<qint64>("centavos");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << "0,00";
    QTest::newRow("one centavo") << qint64(1) << "0,01";
    QTest::newRow("hundreds") << qint64(99999) << "999,99";
    QTest::newRow("thousands") << qint64(150000) << "1.500,00";
    QTest::newRow("millions") << qint64(123456789) << "1.234.567,89";
    QTest::newRow("negative") << qint64(-500) << "-5,00";
    // Beyond what a double holds exactly: every digit still its own.
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << "92.233.720.368.547.758,07";
    // Its size is one more than the largest qint64, hence 08 and not 07 at the end. Code that
    // simply negates the amount before splitting it would overflow here.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << "-92.233.720.368.547.758,08";
}

// The book's totals and the batch's summary, in the Brazilian form.
void ConversionsTest::centavosInTheBrazilianForm()
{
    QFETCH(qint64, centavos);
    QFETCH(QString, text);
    QCOMPARE(FormatCentavos(centavos, FormatSettings::Of(PtBR)), text);
}

void ConversionsTest::formattedValuesConvertBack_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<double>("value");

    // Zeros of both signs, halves that binary cannot hold, sums with a long tail and both ends of
    // the double's range.
    const double values[] = {0.0,       -0.0,     0.004,      0.005,     1.005,         2.675,     999.999,
                             1234.5678, -5.0,     -999999.99, 1e15,      123456789.123, 1e22,      1e300,
                             DBL_MAX,   -DBL_MAX, 5e-324,     0.1 + 0.2, 1.0 / 3,       999999.995};
    // Twenty values under three locales. The 17 digits in a row's name are enough to tell any two
    // doubles apart.
    for (const QLocale& locale : {PtBR, EnUS, FrFR}) {
        for (double value : values)
            QTest::addRow("%s %.17g", qPrintable(locale.name()), value) << locale << value;
    }
}

// Every shown value is read back as the number its own digits stand for.
void ConversionsTest::formattedValuesConvertBack()
{
    QFETCH(QLocale, locale);
    QFETCH(double, value);
    const QString shown = FormatNumber(value, FormatSettings::Of(locale));
    // The expected number is the rounded one and not the value itself: 1234.5678 shows as 1.234,57
    // in Brazil and must read back as 1234.57.
    QCOMPARE(StrToFloat(shown, FormatSettings::Of(locale)), ValueOfDigits(RoundToCentavos(value)));
}

// The locale changes just the name of the month; the order and both "de" stay, even in English and
// French. The day has two digits and the year four, so 987 is written 0987.
void ConversionsTest::dateInWords_data()
{
    QTest::addColumn<QLocale>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pt example") << PtBR << QDate(2004, 6, 5) << "05 de junho de 2004";
    QTest::newRow("pt two-digit day") << PtBR << QDate(2026, 12, 31) << "31 de dezembro de 2026";
    QTest::newRow("pt march") << PtBR << QDate(2024, 3, 1) << QString::fromUtf8("01 de março de 2024");
    QTest::newRow("pt short year") << PtBR << QDate(987, 1, 9) << "09 de janeiro de 0987";
    QTest::newRow("en example") << EnUS << QDate(2004, 6, 5) << "05 de June de 2004";
    QTest::newRow("fr") << FrFR << QDate(2004, 2, 29) << QString::fromUtf8("29 de février de 2004");
}

void ConversionsTest::dateInWords()
{
    QFETCH(QLocale, locale);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(DateInWords(date, locale), expected);
}

// Three results are told apart: Valid with its date, Invalid for a text shaped like a date that
// names no real day, and None for a text that is not shaped like one.
void ConversionsTest::datesAsSpreadsheetsWriteThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("form");
    QTest::addColumn<QDate>("date");

    const QDate december(2026, 12, 5);
    QTest::newRow("DD/MM/AAAA") << "05/12/2026" << int(DateRead::Valid) << december;
    QTest::newRow("D/M/AAAA") << "5/12/2026" << int(DateRead::Valid) << december;
    // A year of two digits is taken in this century: 26 is 2026.
    QTest::newRow("two-digit year") << "05/12/26" << int(DateRead::Valid) << december;
    QTest::newRow("ISO") << "2026-12-05" << int(DateRead::Valid) << december;
    QTest::newRow("spaces around") << "  2026-12-05 " << int(DateRead::Valid) << december;
    QTest::newRow("in words") << "05 de dezembro de 2026" << int(DateRead::Valid) << december;
    QTest::newRow("in words, one digit, capital") << "5 de Dezembro de 2026" << int(DateRead::Valid) << december;
    QTest::newRow("in words with a cedilla")
        << QString::fromUtf8("1 de março de 2024") << int(DateRead::Valid) << QDate(2024, 3, 1);
    // The shape is right and February has no 31st, so this is Invalid; the unknown month in the
    // next row makes the text no date at all, hence None.
    QTest::newRow("no such day") << "31/02/2026" << int(DateRead::Invalid) << QDate();
    QTest::newRow("no such month in words") << "5 de brumário de 2026" << int(DateRead::None) << QDate();
    QTest::newRow("three-digit year") << "05/12/026" << int(DateRead::None) << QDate();
    // The ISO form needs its two-digit day, while D/M/AAAA above does without the zero.
    QTest::newRow("ISO without its zeros") << "2026-12-5" << int(DateRead::None) << QDate();
    QTest::newRow("a text") << "dia do pagamento" << int(DateRead::None) << QDate();
    QTest::newRow("empty") << "" << int(DateRead::None) << QDate();
}

void ConversionsTest::datesAsSpreadsheetsWriteThem()
{
    QFETCH(QString, text);
    QFETCH(int, form);
    QFETCH(QDate, date);
    const DateRead read = ReadDate(text, PtBR);
    QCOMPARE(int(read.form), form);
    // The date is compared for Valid rows alone; the QDate() in the others just fills the column.
    if (form == DateRead::Valid)
        QCOMPARE(read.date, date);
}

// What DateInWords writes is a date, in every month and in other languages.
void ConversionsTest::aDateInWordsReadsBack()
{
    // Day 28 exists in every month, so the 36 rounds differ by month name and language alone. The
    // same locale must write and read, as the month is looked up by its name.
    for (const QLocale& locale : {PtBR, EnUS, FrFR})
        for (int month = 1; month <= 12; ++month) {
            const QDate date(2026, month, 28);
            const DateRead read = ReadDate(DateInWords(date, locale), locale);
            QCOMPARE(int(read.form), int(DateRead::Valid));
            QCOMPARE(read.date, date);
        }
}

// No window is needed, so a core application runs the tests. The moc file below supplies the code
// for the Q_OBJECT class declared in this source.
QTEST_GUILESS_MAIN(ConversionsTest)
#include "tst_conversions.moc"
