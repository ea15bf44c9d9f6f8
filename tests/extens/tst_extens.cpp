// Tests of the amount in words.
#include "extens/Extens.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

using Extens::AmountInWords;

// The amount in words, checked against worked results, against the rounding
// and range rules, and against a parser that reads the words back.
class ExtensTest : public QObject
{
    Q_OBJECT

    QStringList told_;

private slots:
    void initTestCase();

    void wordsAreUtf8();
    void groupInWords_data();
    void groupInWords();
    void amountInWords_data();
    void amountInWords();
    void outOfRange_data();
    void outOfRange();
    void wordsReadBackAsTheAmount();
};

namespace {

// The whole text is compared, so a change of wording or spacing in the message must be made here
// too.
const QString OutOfRangeMessage = QString::fromUtf8("O valor está fora do intervalo permitido."
                                                    "O número deve ser maior ou igual a zero e menor que 999.999,99."
                                                    " Se não for corrigido o número não será escrito por extenso.");

// For an amount out of range the result is empty, and the message goes to the reporter that was
// set, not to the caller.
QString Words(double amount)
{
    return QString::fromStdString(AmountInWords(amount));
}

// Reads an amount's words back into centavos, independently of how they were
// made: Portuguese number words with "e" between the words of a group, "Cem"
// only alone and "Cento" only before more, a teen or "Dez" ending its group,
// the currency in the singular only for exactly one. Returns nothing for any
// text outside that grammar.
class WordsReader
{
public:
    // Cuts the text into words and commas and lets Take() judge each one by the token before it.
    // "Um Mil, e Cem Reais." sets the thousands to 1 at "Mil", collects 100 at "Cem", makes 1100
    // reais at "Reais" and returns 110000. The state is not reset, so each text needs a new
    // reader.
    std::optional<long long> Read(std::string_view text)
    {
        // The closing period is part of the grammar. Empty text is refused too, so a caller that
        // takes it for zero must handle that itself.
        if (text.empty() || text.back() != '.')
            return std::nullopt;
        text.remove_suffix(1);
        std::string_view previous;
        while (!text.empty()) {
            std::string_view token;
            // A comma touches the word before it, so it is cut off as a token of its own.
            if (text.front() == ',') {
                token = text.substr(0, 1);
                text.remove_prefix(1);
            } else {
                token = text.substr(0, text.find_first_of(" ,"));
                text.remove_prefix(token.size());
            }
            // Two spaces in a row, or one at the start, give an empty token and are refused here.
            if (token.empty() || !Take(token, previous))
                return std::nullopt;
            if (!text.empty() && text.front() == ' ')
                text.remove_prefix(1);
            previous = token;
        }
        // Number words left without a currency are refused, as in "Vinte e Um.", and so is a text
        // that names neither reais nor centavos, such as "Um Mil."
        if (!group_.empty() || (reais_ < 0 && centavos_ < 0))
            return std::nullopt;
        // A part that was never read is still -1 and counts as zero.
        return std::max(reais_, 0LL) * 100 + std::max(centavos_, 0LL);
    }

private:
    // The table is built once, on first use. Its keys are views of string literals, which last as
    // long as the program.
    static const std::unordered_map<std::string_view, int>& Values()
    {
        static const std::unordered_map<std::string_view, int> values = [] {
            const char* units[] = {"Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
            const char* teens[] = {"Onze",      "Doze",      "Treze",   "Quatorze", "Quinze",
                                   "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
            const char* tens[] = {"Dez",      "Vinte",   "Trinta",  "Quarenta", "Cinqüenta",
                                  "Sessenta", "Setenta", "Oitenta", "Noventa"};
            const char* hundreds[] = {"Cento",      "Duzentos",   "Trezentos",  "Quatrocentos", "Quinhentos",
                                      "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};
            // "Cem" and "Cento" both stand for 100; GroupValue() decides which of them fits where.
            std::unordered_map<std::string_view, int> map{{"Cem", 100}};
            for (int i = 0; i < 9; ++i) {
                // For i = 2 the four lines enter Três as 3, Treze as 13, Trinta as 30 and
                // Trezentos as 300.
                map[units[i]] = i + 1;
                map[teens[i]] = i + 11;
                map[tens[i]] = (i + 1) * 10;
                map[hundreds[i]] = (i + 1) * 100;
            }
            return map;
        }();
        return values;
    }

    // Also serves as the test for whether a token is a number word at all: others give no value.
    static std::optional<int> ValueOf(std::string_view token)
    {
        const auto found = Values().find(token);
        return found == Values().end() ? std::nullopt : std::optional<int>(found->second);
    }

    // One to three words, largest place first, one word per place; the value.
    std::optional<long long> GroupValue() const
    {
        long long sum = 0;
        // One above the hundreds' place, so that a first word of any size passes.
        int lastPlace = 4;
        for (std::size_t i = 0; i < group_.size(); ++i) {
            const auto [word, value] = group_[i];
            const int place = value >= 100 ? 3 : value >= 10 ? 2 : 1;
            const bool last = i + 1 == group_.size();
            // Places must fall from word to word, which refuses "Vinte e Trinta", and a value from
            // 10 to 19 must be last, which refuses "Dez e Um". Cento, Vinte, Três go through
            // places 3, 2, 1 and add up to 123. A place may be skipped, as in "Trezentos e Cinco".
            if (place >= lastPlace || (word == "Cem" && !last) || (word == "Cento" && last) ||
                (value >= 10 && value <= 19 && !last))
                return std::nullopt;
            lastPlace = place;
            sum += value;
        }
        // No words means no number, not zero, so a currency name without an amount is refused.
        if (group_.empty())
            return std::nullopt;
        return sum;
    }

    // Checks one token against the one before it and updates the state. Number words gather in the
    // group until "Mil" or a currency name closes it and stores its value. After false the state
    // may be half changed and the reader is of no further use.
    bool Take(std::string_view token, std::string_view previous)
    {
        if (const std::optional<int> value = ValueOf(token)) {
            // A number word may only open the text or follow "e"; two in a row are refused.
            if (!previous.empty() && previous != "e")
                return false;
            group_.emplace_back(token, *value);
            return true;
        }
        // "e" joins two number words or follows a comma, so it cannot open a text.
        if (token == "e")
            return ValueOf(previous) || previous == ",";
        // A comma may follow the thousands or the reais, but not the centavos, which end the text.
        if (token == ",")
            return previous == "Mil" || previous == "Real" || previous == "Reais";
        // "Mil Reais": the thousands need no units group before the currency.
        const bool bareReais = group_.empty() && previous == "Mil" && token == "Reais";
        const std::optional<long long> value = bareReais ? 0 : GroupValue();
        // Emptied before the value is judged, so the next group starts fresh.
        group_.clear();
        if (!value)
            return false;
        if (token == "Mil") {
            // Thousands may come once, and only before the reais.
            if (thousands_ >= 0 || reais_ >= 0)
                return false;
            thousands_ = *value;
            return true;
        }
        if (token == "Real" || token == "Reais") {
            if (reais_ >= 0)
                return false;
            // "Dois Mil, e Um Reais" gives 2 * 1000 + 1 = 2001. Without thousands the -1 is raised
            // to 0 first.
            reais_ = std::max(thousands_, 0LL) * 1000 + *value;
            // The singular must go with exactly 1 and the plural with all else. The full sum
            // decides, not the last word: 1001 ends in "Um Reais".
            return (token == "Real") == (reais_ == 1);
        }
        if (token == "Centavo" || token == "Centavos") {
            // Centavos come once and stay below 100. Thousands must already have been closed by a
            // currency, so "Um Mil, e Dez Centavos" is refused.
            if (centavos_ >= 0 || *value > 99 || (thousands_ >= 0 && reais_ < 0))
                return false;
            centavos_ = *value;
            return (token == "Centavo") == (centavos_ == 1);
        }
        return false;
    }

    // The number words since the last "Mil" or currency name, with their values. The views point
    // into the text given to Read(), which must outlive the reading.
    std::vector<std::pair<std::string_view, int>> group_;
    // In these three, -1 means not read yet, which keeps a missing part apart from a part that is
    // zero and lets Take() refuse a second one.
    long long thousands_ = -1;
    long long reais_ = -1;
    long long centavos_ = -1;
};

} // namespace

void ExtensTest::initTestCase()
{
    // What the window's message box would be handed.
    Extens::SetOutOfRangeReporter([this](const QString& message) { told_.append(message); });
}

void ExtensTest::wordsAreUtf8()
{
    // Raw bytes are compared, so a word stored in another encoding fails. The index is one below
    // the digit: 2 holds the word for 3, and 4 in the tens the word for 50.
    QCOMPARE(std::string(Extens::UnitWords[2]), std::string("Tr\xC3\xAAs"));
    // The literal is split because a hex escape takes in every hex digit after it, and the "e" of
    // "enta" would become part of it.
    QCOMPARE(std::string(Extens::TenWords[4]), std::string("Cinq\xC3\xBC"
                                                           "enta"));
}

void ExtensTest::groupInWords_data()
{
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("words");

    const auto row = [](const char* group, const char* words) {
        QTest::newRow(group) << QString::fromLatin1(group) << QString::fromUtf8(words);
    };
    // A group is always three digits with leading zeros. A zero group gives no words, not a word
    // for zero.
    row("000", "");
    row("001", "Um");
    row("009", "Nove");
    row("010", "Dez");  // from the tens
    row("011", "Onze"); // from the teens
    row("019", "Dezenove");
    row("020", "Vinte");
    row("021", "Vinte e Um");
    row("050", "Cinqüenta");
    row("100", "Cem"); // alone
    row("101", "Cento e Um");
    row("110", "Cento e Dez");
    row("115", "Cento e Quinze");
    row("120", "Cento e Vinte");
    row("200", "Duzentos");
    row("305", "Trezentos e Cinco");
    row("999", "Novecentos e Noventa e Nove");
}

void ExtensTest::groupInWords()
{
    QFETCH(QString, group);
    QFETCH(QString, words);
    QCOMPARE(QString::fromStdString(Extens::GroupInWords(group.toStdString())), words);
}

void ExtensTest::amountInWords_data()
{
    QTest::addColumn<double>("amount");
    QTest::addColumn<QString>("words");

    // The worked results.
    QTest::newRow("0") << 0.0 << "";
    QTest::newRow("0,01") << 0.01 << "Um Centavo.";
    QTest::newRow("0,10") << 0.10 << "Dez Centavos.";
    QTest::newRow("0,99") << 0.99 << "Noventa e Nove Centavos.";
    QTest::newRow("1") << 1.0 << "Um Real.";
    QTest::newRow("1,01") << 1.01 << "Um Real, e Um Centavo.";
    QTest::newRow("2") << 2.0 << "Dois Reais.";
    QTest::newRow("21") << 21.0 << "Vinte e Um Reais.";
    QTest::newRow("100") << 100.0 << "Cem Reais.";
    QTest::newRow("111") << 111.0 << "Cento e Onze Reais.";
    QTest::newRow("1 000") << 1000.0 << "Um Mil Reais.";
    QTest::newRow("1 000,50") << 1000.50 << QString::fromUtf8("Um Mil Reais, e Cinqüenta Centavos.");
    QTest::newRow("1 001") << 1001.0 << "Um Mil, e Um Reais.";
    QTest::newRow("1 100") << 1100.0 << "Um Mil, e Cem Reais.";
    QTest::newRow("100 000") << 100000.0 << "Cem Mil Reais.";
    QTest::newRow("123 456,78") << 123456.78
                                << QString::fromUtf8("Cento e Vinte e Três Mil, e Quatrocentos e Cinqüenta e Seis "
                                                     "Reais, e Setenta e Oito Centavos.");
    QTest::newRow("5 999,99") << 5999.99
                              << "Cinco Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos.";
    QTest::newRow("999 999,99") << 999999.99
                                << "Novecentos e Noventa e Nove Mil, e Novecentos e Noventa e Nove Reais, e Noventa "
                                   "e Nove Centavos.";

    // Edge cases.
    QTest::newRow("negative zero") << -0.0 << "";
    QTest::newRow("0,004 rounds to nothing") << 0.004 << "";
    QTest::newRow("0,005 rounds up") << 0.005 << "Um Centavo.";
    // The double nearest to 1.005 lies slightly below it, as does the one for 2.675. Rounding the
    // binary value as it stands would give 1.00; the result must follow the decimal number that
    // was typed.
    QTest::newRow("1,005 rounds up") << 1.005 << "Um Real, e Um Centavo.";
    QTest::newRow("2,675 rounds up") << 2.675 << "Dois Reais, e Sessenta e Oito Centavos.";
    // The carry reaches the reais, and the singular follows the rounded amount.
    QTest::newRow("0,995 rounds into a real") << 0.995 << "Um Real.";
    // The carry goes on into the thousands: 999.995 becomes 1000.00, so the words must be formed
    // after rounding.
    QTest::newRow("999,995 rounds into the thousands") << 999.995 << "Um Mil Reais.";
    QTest::newRow("1 000,01") << 1000.01 << "Um Mil Reais, e Um Centavo.";
    QTest::newRow("10") << 10.0 << "Dez Reais.";
    QTest::newRow("15") << 15.0 << "Quinze Reais.";
    QTest::newRow("200") << 200.0 << "Duzentos Reais.";
    QTest::newRow("3") << 3.0 << QString::fromUtf8("Três Reais.");
    QTest::newRow("2 000") << 2000.0 << "Dois Mil Reais.";
    QTest::newRow("2 001") << 2001.0 << "Dois Mil, e Um Reais.";
    QTest::newRow("1 000 001 centavos") << 10000.01 << "Dez Mil Reais, e Um Centavo.";
    QTest::newRow("100 100,10") << 100100.10 << "Cem Mil, e Cem Reais, e Dez Centavos.";
    QTest::newRow("101 011,11") << 101011.11 << "Cento e Um Mil, e Onze Reais, e Onze Centavos.";
}

void ExtensTest::amountInWords()
{
    QFETCH(double, amount);
    QFETCH(QString, words);
    // The list is shared by all tests, so it is emptied to hold only what this call reports.
    told_.clear();
    QCOMPARE(Words(amount), words);
    QCOMPARE(told_, QStringList());
}

void ExtensTest::outOfRange_data()
{
    QTest::addColumn<double>("amount");

    // Would round up to 1 000 000,00, one centavo past the largest amount allowed.
    QTest::newRow("999 999,995") << 999999.995;
    // This would round back to 999 999,99 and is still refused, so the limit applies to the amount
    // before rounding.
    QTest::newRow("next double above 999 999,99") << std::nextafter(999999.99, 1e7);
    QTest::newRow("1 000 000") << 1000000.0;
    QTest::newRow("-0,01") << -0.01;
    // The sign counts before rounding too: 0,004 is accepted as nothing, but its negative is
    // refused.
    QTest::newRow("-0,004 (rounds to zero)") << -0.004;
    QTest::newRow("smallest negative") << -5e-324;
    QTest::newRow("-1e300") << -1e300;
    // NaN compares false with everything, so a range check written as two refusals would let it
    // through.
    QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
}

void ExtensTest::outOfRange()
{
    QFETCH(double, amount);
    told_.clear();
    QCOMPARE(Words(amount), QString());
    // Exactly one message, and the right one.
    QCOMPARE(told_, QStringList{OutOfRangeMessage});
    // SpellAmount() answers with no value and must not report: the count at the end of this test
    // is still one.
    QCOMPARE(Extens::SpellAmount(amount), std::nullopt);
    // Nobody to tell: the same empty text, and nothing else happens.
    Extens::SetOutOfRangeReporter(nullptr);
    QCOMPARE(Words(amount), QString());
    // The reporter is set only once for the whole run, so it has to be put back for the rows that
    // follow.
    Extens::SetOutOfRangeReporter([this](const QString& message) { told_.append(message); });
    QCOMPARE(told_.size(), 1);
}

// Every amount below 10 000,00 and a stride of the rest, up to the bound.
void ExtensTest::wordsReadBackAsTheAmount()
{
    // k counts centavos. Up to 1 000 000 it goes one by one, then by 997, which shares no factor
    // with 10 and so keeps changing the last digits.
    for (long long k = 0; k <= 99'999'999; k += k < 1'000'000 ? 1 : 997) {
        const std::string words = AmountInWords(static_cast<double>(k) / 100.0);
        // Empty words stand for zero, which the reader itself would refuse. An amount wrongly left
        // without words thus reads as 0 and fails for any other k. A text the reader refuses gives
        // no value, which never equals k.
        const std::optional<long long> read = words.empty() ? 0LL : WordsReader().Read(words);
        if (read != k)
            QFAIL(qPrintable(QString::number(k) + " centavos gave: " + QString::fromStdString(words)));
    }
    // The stride ends at 99 999 109 and steps over the bound, so the largest amount is checked
    // separately.
    QCOMPARE(WordsReader().Read(AmountInWords(999999.99)), 99'999'999LL);
}

// Runs with a core application only, so these tests need no display.
QTEST_GUILESS_MAIN(ExtensTest)
#include "tst_extens.moc"
