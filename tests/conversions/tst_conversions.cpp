#include "conversions/Conversions.h"
#include "conversions/Exception.h"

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
    void initTestCase();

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
    void formattedValuesConvertBack_data();
    void formattedValuesConvertBack();

    void dateInWords_data();
    void dateInWords();
};

namespace {

const QChar NarrowNoBreakSpace(0x202F);

FormatSettings Settings(const QString& name)
{
    return FormatSettings::Of(QLocale(name));
}

QString Expanded(const Centavos& c)
{
    return QString::fromLatin1((c.negative ? "-" : "") + c.integerDigits + "." + c.decimals);
}

// The double that the digits of a rounded amount stand for.
double ValueOfDigits(const Centavos& c)
{
    const std::string text = (c.negative ? "-" : "") + c.integerDigits + "." + c.decimals;
    double value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

} // namespace

void ConversionsTest::initTestCase()
{
    // The non-ASCII group separator these tests rely on.
    QCOMPARE(QLocale(QStringLiteral("fr_FR")).groupSeparator(), QString(NarrowNoBreakSpace));
    QCOMPARE(QLocale(QStringLiteral("pt_BR")).groupSeparator(), QStringLiteral("."));
}

void ConversionsTest::roundToCentavos_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("zero") << 0.0 << "0.00";
    QTest::newRow("negative zero") << -0.0 << "0.00";
    QTest::newRow("below half a centavo") << 0.004 << "0.00";
    QTest::newRow("negative below half a centavo") << -0.004 << "0.00";
    QTest::newRow("half a centavo") << 0.005 << "0.01";
    QTest::newRow("1,005 (binary 1.00499...)") << 1.005 << "1.01";
    QTest::newRow("2,675 (binary 2.67499...)") << 2.675 << "2.68";
    QTest::newRow("0,125") << 0.125 << "0.13";
    QTest::newRow("negative half rounds away from zero") << -0.005 << "-0.01";
    QTest::newRow("carry into the integer") << 9.995 << "10.00";
    QTest::newRow("carry into a new digit") << 999999.995 << "1000000.00";
    QTest::newRow("just below a half") << 0.0049999 << "0.00";
    QTest::newRow("upper bound") << 999999.99 << "999999.99";
    QTest::newRow("whole") << 1000000.0 << "1000000.00";
    QTest::newRow("many decimals") << 123456.789 << "123456.79";
    QTest::newRow("negative") << -1234.5 << "-1234.50";
    QTest::newRow("tiny") << 5e-324 << "0.00";
    QTest::newRow("1e22") << 1e22 << "10000000000000000000000.00";
    QTest::newRow("1e300") << 1e300 << "1" + QString(300, '0') + ".00";
    QTest::newRow("largest double") << DBL_MAX << "17976931348623157" + QString(292, '0') + ".00";
    QTest::newRow("lowest double") << -DBL_MAX << "-17976931348623157" + QString(292, '0') + ".00";
}

void ConversionsTest::roundToCentavos()
{
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(Expanded(RoundToCentavos(value)), expected);
}

void ConversionsTest::everyCentavoAmountRoundsToItself()
{
    // k/100.0 is seldom exact in binary; its shortest form is k centavos.
    auto check = [](long long k) {
        const std::string digits = std::to_string(k / 100);
        const std::string decimals = std::to_string(100 + k % 100).substr(1);
        const Centavos c = RoundToCentavos(static_cast<double>(k) / 100.0);
        return !c.negative && c.integerDigits == digits && c.decimals == decimals;
    };
    for (long long k = 0; k <= 100'000'000'000LL; k += k < 2'000'000 ? 1 : 999'983) {
        if (!check(k))
            QFAIL(qPrintable("centavos: " + QString::number(k)));
    }
}

void ConversionsTest::acceptedTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("value");

    QTest::newRow("pt plain") << "pt_BR"
                              << "5999,99" << 5999.99;
    QTest::newRow("pt integer") << "pt_BR"
                                << "1000000" << 1000000.0;
    QTest::newRow("pt spaces around") << "pt_BR"
                                      << "  12,5  " << 12.5;
    QTest::newRow("pt plus") << "pt_BR"
                             << "+3" << 3.0;
    QTest::newRow("pt minus") << "pt_BR"
                              << "-5" << -5.0;
    QTest::newRow("pt space before sign") << "pt_BR"
                                          << " -5" << -5.0;
    QTest::newRow("pt trailing separator") << "pt_BR"
                                           << "7," << 7.0;
    QTest::newRow("pt leading separator") << "pt_BR"
                                          << ",25" << 0.25;
    QTest::newRow("pt leading zeros") << "pt_BR"
                                      << "000123" << 123.0;
    QTest::newRow("pt exponent") << "pt_BR"
                                 << "1,5E3" << 1500.0;
    QTest::newRow("pt small exponent") << "pt_BR"
                                       << "25e-2" << 0.25;
    QTest::newRow("pt signed exponent") << "pt_BR"
                                        << "2e+2" << 200.0;
    QTest::newRow("pt huge exponent") << "pt_BR"
                                      << "1e300" << 1e300;
    QTest::newRow("pt many digits") << "pt_BR"
                                    << "0" + QString(400, '0') + "1" << 1.0;
    QTest::newRow("pt zero exponent huge") << "pt_BR"
                                           << "0e99999999999999999999" << 0.0;
    QTest::newRow("pt grouped") << "pt_BR"
                                << "5.999,99" << 5999.99;
    QTest::newRow("pt grouped million") << "pt_BR"
                                        << "1.000.000,00" << 1000000.0;
    QTest::newRow("pt grouped negative") << "pt_BR"
                                         << "-1.234,50" << -1234.5;
    QTest::newRow("pt shown negative") << "pt_BR"
                                       << "-5,00" << -5.0;
    QTest::newRow("pt shown zero") << "pt_BR"
                                   << "0,00" << 0.0;
    QTest::newRow("pt grouped with spaces") << "pt_BR"
                                            << " 12.345,67 " << 12345.67;
    QTest::newRow("en plain") << "en_US"
                              << "5999.99" << 5999.99;
    QTest::newRow("en grouped") << "en_US"
                                << "5,999.99" << 5999.99;
    QTest::newRow("en grouped million") << "en_US"
                                        << "-1,000,000.00" << -1000000.0;
    QTest::newRow("fr plain") << "fr_FR"
                              << "12,5" << 12.5;
    QTest::newRow("fr grouped") << "fr_FR"
                                << "1" + QString(NarrowNoBreakSpace) + "234,56" << 1234.56;
}

void ConversionsTest::acceptedTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    QFETCH(double, value);
    QCOMPARE(StrToFloat(text, Settings(locale)), value);
}

void ConversionsTest::refusedTexts_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("text");

    QTest::newRow("empty") << "pt_BR"
                           << "";
    QTest::newRow("spaces only") << "pt_BR"
                                 << "   ";
    QTest::newRow("separator only") << "pt_BR"
                                    << ",";
    QTest::newRow("sign only") << "pt_BR"
                               << "-";
    QTest::newRow("two signs") << "pt_BR"
                               << "+-1";
    QTest::newRow("space after sign") << "pt_BR"
                                      << "- 1";
    QTest::newRow("inner space") << "pt_BR"
                                 << "1 000";
    QTest::newRow("letters") << "pt_BR"
                             << "abc";
    QTest::newRow("trailing letter") << "pt_BR"
                                     << "12a";
    QTest::newRow("two decimal separators") << "pt_BR"
                                            << "1,2,3";
    QTest::newRow("wrong decimal separator") << "pt_BR"
                                             << "5999.99";
    QTest::newRow("exponent without digits") << "pt_BR"
                                             << "1e";
    QTest::newRow("exponent sign without digits") << "pt_BR"
                                                  << "1e+";
    QTest::newRow("exponent alone") << "pt_BR"
                                    << "e5";
    QTest::newRow("decimal exponent") << "pt_BR"
                                      << "1e2,5";
    QTest::newRow("inf") << "pt_BR"
                         << "inf";
    QTest::newRow("infinity") << "pt_BR"
                              << "-Infinity";
    QTest::newRow("nan") << "pt_BR"
                         << "nan";
    QTest::newRow("hexadecimal") << "pt_BR"
                                 << "0x1A";
    QTest::newRow("hexadecimal float") << "pt_BR"
                                       << "0x1p3";
    QTest::newRow("tab") << "pt_BR"
                         << "\t1";
    QTest::newRow("newline") << "pt_BR"
                             << "1\n";
    QTest::newRow("no-break space") << "pt_BR" << QString(QChar(0x00A0)) + "1";
    QTest::newRow("arabic-indic digit") << "pt_BR" << QString(QChar(0x0661));
    QTest::newRow("fullwidth digit") << "pt_BR" << QString(QChar(0xFF11));
    QTest::newRow("too large") << "pt_BR"
                               << "1e400";
    QTest::newRow("too large negative") << "pt_BR"
                                        << "-1e309";
    QTest::newRow("too large exponent") << "pt_BR"
                                        << "1e99999999999999999999";
    QTest::newRow("too many digits") << "pt_BR"
                                     << "1" + QString(100000, '0');
    QTest::newRow("markup") << "pt_BR"
                            << "<b>1</b>";
    QTest::newRow("format directives") << "pt_BR"
                                       << "%s%n%1";
    // The thousands separator only in the form the program shows.
    QTest::newRow("group, one decimal digit") << "pt_BR"
                                              << "1.5";
    QTest::newRow("group without decimals") << "pt_BR"
                                            << "1.500";
    QTest::newRow("short group") << "pt_BR"
                                 << "15.00,0";
    QTest::newRow("long group") << "pt_BR"
                                << "1.0000,00";
    QTest::newRow("first group too long") << "pt_BR"
                                          << "1000.000,00";
    QTest::newRow("leading zero group") << "pt_BR"
                                        << "01.000,00";
    QTest::newRow("group, one decimal") << "pt_BR"
                                        << "1.000,0";
    QTest::newRow("group, three decimals") << "pt_BR"
                                           << "1.000,000";
    QTest::newRow("group with exponent") << "pt_BR"
                                         << "1.000,00e2";
    QTest::newRow("doubled group separator") << "pt_BR"
                                             << "1..000,00";
    QTest::newRow("leading group separator") << "pt_BR"
                                             << ".000,00";
    QTest::newRow("trailing group separator") << "pt_BR"
                                              << "1.000.,00";
    QTest::newRow("group, trailing text") << "pt_BR"
                                          << "1.000,00x";
    QTest::newRow("en comma decimal") << "en_US"
                                      << "5999,99";
    QTest::newRow("en group short") << "en_US"
                                    << "1,5";
    QTest::newRow("fr ascii space as group") << "fr_FR"
                                             << "1 234,56";
    QTest::newRow("fr full stop as group") << "fr_FR"
                                           << "1.234,56";
}

void ConversionsTest::refusedTexts()
{
    QFETCH(QString, locale);
    QFETCH(QString, text);
    try {
        const double value = StrToFloat(text, Settings(locale));
        QFAIL(qPrintable("accepted as " + QString::number(value)));
    } catch (const EConvertError& error) {
        QCOMPARE(error.Message(), "'" + text + "' is not a valid floating point value");
    }
}

void ConversionsTest::tinyValuesAreZero_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("negative");

    QTest::newRow("1e-400") << "1e-400" << false;
    QTest::newRow("-1e-400") << "-1e-400" << true;
    QTest::newRow("large mantissa") << "1000e-400" << false;
    QTest::newRow("huge negative exponent") << "5e-99999999999999999999" << false;
    QTest::newRow("leading zeros") << "0,0001e-330" << false;
}

// A value too small for a double is still a number: it is taken as zero.
void ConversionsTest::tinyValuesAreZero()
{
    QFETCH(QString, text);
    QFETCH(bool, negative);
    const double value = StrToFloat(text, Settings("pt_BR"));
    QCOMPARE(value, 0.0);
    QCOMPARE(std::signbit(value), negative);
    QCOMPARE(FormatNumber(value, Settings("pt_BR")), QStringLiteral("0,00"));
}

void ConversionsTest::noGroupedFormWithoutADistinctSeparator()
{
    const FormatSettings same{",", ",", QLocale::c()};
    QCOMPARE(StrToFloat("1,5", same), 1.5);
    QVERIFY_THROWS_EXCEPTION(EConvertError, StrToFloat("1,000,00", same));

    const FormatSettings none{",", "", QLocale::c()};
    QCOMPARE(FormatNumber(1234567.0, none), QStringLiteral("1234567,00"));
    QCOMPARE(StrToFloat("1234567,00", none), 1234567.0);
}

void ConversionsTest::formatNumber_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pt example") << "pt_BR" << 5999.99 << "5.999,99";
    QTest::newRow("pt zero") << "pt_BR" << 0.0 << "0,00";
    QTest::newRow("pt negative zero") << "pt_BR" << -0.0 << "0,00";
    QTest::newRow("pt negative rounding to zero") << "pt_BR" << -0.004 << "0,00";
    QTest::newRow("pt below one") << "pt_BR" << 0.5 << "0,50";
    QTest::newRow("pt three digits") << "pt_BR" << 999.99 << "999,99";
    QTest::newRow("pt four digits") << "pt_BR" << 1000.0 << "1.000,00";
    QTest::newRow("pt rounding carries a group") << "pt_BR" << 999.995 << "1.000,00";
    QTest::newRow("pt million") << "pt_BR" << 1000000.0 << "1.000.000,00";
    QTest::newRow("pt negative") << "pt_BR" << -5.0 << "-5,00";
    QTest::newRow("pt negative grouped") << "pt_BR" << -1234567.891 << "-1.234.567,89";
    QTest::newRow("pt half up") << "pt_BR" << 2.675 << "2,68";
    QTest::newRow("pt half a centavo") << "pt_BR" << 0.005 << "0,01";
    QTest::newRow("pt 1,005") << "pt_BR" << 1.005 << "1,01";
    QTest::newRow("en example") << "en_US" << 5999.99 << "5,999.99";
    QTest::newRow("en negative") << "en_US" << -1000000.0 << "-1,000,000.00";
    QTest::newRow("fr grouped") << "fr_FR" << 1234567.5
                                << "1" + QString(NarrowNoBreakSpace) + "234" + QString(NarrowNoBreakSpace) + "567,50";
}

void ConversionsTest::formatNumber()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    QFETCH(QString, expected);
    QCOMPARE(FormatNumber(value, Settings(locale)), expected);
}

void ConversionsTest::formatNumberOfAHugeValue()
{
    const QString shown = FormatNumber(1e300, Settings("pt_BR"));
    QCOMPARE(shown, "1" + QStringLiteral(".000").repeated(100) + ",00");
    QCOMPARE(StrToFloat(shown, Settings("pt_BR")), 1e300);
}

void ConversionsTest::formattedValuesConvertBack_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<double>("value");

    const double values[] = {0.0,       -0.0,     0.004,      0.005,     1.005,         2.675,     999.999,
                             1234.5678, -5.0,     -999999.99, 1e15,      123456789.123, 1e22,      1e300,
                             DBL_MAX,   -DBL_MAX, 5e-324,     0.1 + 0.2, 1.0 / 3,       999999.995};
    for (const char* locale : {"pt_BR", "en_US", "fr_FR"}) {
        for (double value : values)
            QTest::addRow("%s %.17g", locale, value) << QString::fromLatin1(locale) << value;
    }
}

// Every shown value is read back as the number its own digits stand for.
void ConversionsTest::formattedValuesConvertBack()
{
    QFETCH(QString, locale);
    QFETCH(double, value);
    const QString shown = FormatNumber(value, Settings(locale));
    QCOMPARE(StrToFloat(shown, Settings(locale)), ValueOfDigits(RoundToCentavos(value)));
}

void ConversionsTest::dateInWords_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QString>("expected");

    QTest::newRow("pt example") << "pt_BR" << QDate(2004, 6, 5) << "05 de junho de 2004";
    QTest::newRow("pt two-digit day") << "pt_BR" << QDate(2026, 12, 31) << "31 de dezembro de 2026";
    QTest::newRow("pt march") << "pt_BR" << QDate(2024, 3, 1) << QString::fromUtf8("01 de março de 2024");
    QTest::newRow("pt short year") << "pt_BR" << QDate(987, 1, 9) << "09 de janeiro de 0987";
    QTest::newRow("en example") << "en_US" << QDate(2004, 6, 5) << "05 de June de 2004";
    QTest::newRow("fr") << "fr_FR" << QDate(2004, 2, 29) << QString::fromUtf8("29 de février de 2004");
}

void ConversionsTest::dateInWords()
{
    QFETCH(QString, locale);
    QFETCH(QDate, date);
    QFETCH(QString, expected);
    QCOMPARE(DateInWords(date, QLocale(locale)), expected);
}

QTEST_GUILESS_MAIN(ConversionsTest)
#include "tst_conversions.moc"
