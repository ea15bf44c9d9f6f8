// Spelling an amount of Reais in Portuguese words.
#include "extens/Extens.h"

#include "conversions/Conversions.h"

#include <QString>

#include <cassert>
#include <cstdint>
#include <initializer_list>
#include <string_view>

namespace Extens {

namespace {

// The word for a digit character '1' to '9'.
std::string_view Word(const std::array<std::string_view, 9>& table, char digit)
{
    assert(digit >= '1' && digit <= '9');
    return table[static_cast<std::size_t>(digit - '1')];
}

// The words of one three-digit group, before they are joined.
struct GroupWords
{
    std::string_view hundreds;
    std::string_view tens;
    std::string_view units;
};

GroupWords SpellGroup(char h, char t, char u)
{
    GroupWords words;
    if (t != '1' || u == '0') {
        if (t != '0')
            words.tens = Word(TenWords, t);
        if (u != '0')
            words.units = Word(UnitWords, u);
    } else {
        words.units = Word(TeenWords, u);
    }
    if (h == '1' && words.units.empty() && words.tens.empty())
        words.hundreds = "Cem";
    else if (h != '0')
        words.hundreds = Word(HundredWords, h);
    return words;
}

// A group's words put together in a buffer on the stack, then copied out
// with a single allocation.
class Pieces
{
public:
    void Add(std::string_view piece)
    {
        assert(length_ + piece.size() <= buffer_.size());
        // Not memcpy: an empty view may hold a null pointer, which memcpy
        // must never be given even for no bytes.
        piece.copy(buffer_.data() + length_, piece.size());
        length_ += piece.size();
    }

    void AddGroup(const GroupWords& words)
    {
        Add(words.hundreds);
        if (!words.hundreds.empty() && (!words.tens.empty() || !words.units.empty()))
            Add(" e ");
        Add(words.tens);
        if (!words.tens.empty() && !words.units.empty())
            Add(" e ");
        Add(words.units);
    }

    std::string Join() const { return std::string(buffer_.data(), length_); }

private:
    // The longest group takes about 40 bytes.
    std::array<char, 64> buffer_; // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::size_t length_ = 0;
};

// Every piece an amount is made of, spelled once by the group routine: a
// call is then three look-ups and one allocation of the final size.
class WordTables
{
public:
    // Where a piece lies in the text of all pieces.
    struct Piece
    {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
    };

    std::array<Piece, 1000> groups;         // the words of 000 to 999
    std::array<Piece, 1000> afterThousands; // " Mil Reais", or " Mil, e <units> Reais"
    std::array<Piece, 1000> reaisAlone;     // "<units> Real(s)" with no thousands
    std::array<Piece, 100> centsAfterReais; // ".", or ", e <centavos> Centavo(s)."
    std::array<Piece, 100> centsAlone;      // "<centavos> Centavo(s)." with no Reais

    WordTables()
    {
        // All the pieces take about 100 KiB.
        text_.reserve(std::size_t{100} << 10);
        std::array<std::string, 1000> words;
        for (std::size_t n = 0; n < words.size(); ++n) {
            const std::string digits{static_cast<char>('0' + n / 100), static_cast<char>('0' + n / 10 % 10),
                                     static_cast<char>('0' + n % 10)};
            words[n] = GroupInWords(digits);
        }
        for (std::size_t n = 0; n < 1000; ++n) {
            groups[n] = Add({words[n]});
            afterThousands[n] = n == 0 ? Add({" Mil Reais"}) : Add({" Mil, e ", words[n], " Reais"});
            reaisAlone[n] = n == 0 ? Piece{} : Add({words[n], n == 1 ? " Real" : " Reais"});
        }
        for (std::size_t n = 0; n < 100; ++n) {
            const std::string_view centavo = n == 1 ? " Centavo." : " Centavos.";
            centsAfterReais[n] = n == 0 ? Add({"."}) : Add({", e ", words[n], centavo});
            centsAlone[n] = n == 0 ? Piece{} : Add({words[n], centavo});
        }
    }

    template <typename... P> std::string Join(P... pieces) const
    {
        std::string result;
        result.reserve((pieces.length + ...));
        (result.append(text_.data() + pieces.offset, pieces.length), ...);
        return result;
    }

private:
    Piece Add(std::initializer_list<std::string_view> parts)
    {
        Piece piece{static_cast<std::uint32_t>(text_.size()), 0};
        for (std::string_view part : parts)
            text_ += part;
        piece.length = static_cast<std::uint32_t>(text_.size()) - piece.offset;
        return piece;
    }

    std::string text_;
};

// Built on first use, so that start-up does not pay for it.
const WordTables& Tables()
{
    static const WordTables tables;
    return tables;
}

} // namespace

std::string ChooseText(bool condition, std::string whenTrue, std::string whenFalse)
{
    return condition ? std::move(whenTrue) : std::move(whenFalse);
}

std::string GroupInWords(const std::string& group)
{
    assert(group.size() == 3);
    Pieces pieces;
    pieces.AddGroup(SpellGroup(group[0], group[1], group[2]));
    return pieces.Join();
}

std::string OutOfRangeMessage()
{
    return std::string("O valor está fora do intervalo permitido.") +
           "O número deve ser maior ou igual a zero e menor que 999.999,99." +
           " Se não for corrigido o número não será escrito por extenso.";
}

namespace {

std::function<void(const QString&)>& OutOfRangeReporter()
{
    static std::function<void(const QString&)> reporter;
    return reporter;
}

} // namespace

void SetOutOfRangeReporter(std::function<void(const QString& message)> reporter)
{
    OutOfRangeReporter() = std::move(reporter);
}

std::string AmountInWords(double amount)
{
    std::optional<std::string> words = SpellAmount(amount);
    if (!words) {
        if (const auto& reporter = OutOfRangeReporter())
            reporter(QString::fromStdString(OutOfRangeMessage()));
        return {};
    }
    return std::move(*words);
}

std::optional<std::string> SpellAmount(double amount)
{
    // Held in extended precision so that the double nearest 999 999,99 passes.
    constexpr long double UpperBound = 999999.99L;
    if (!(static_cast<long double>(amount) <= UpperBound && amount >= 0))
        return std::nullopt;

    // The same rounding as the re-shown value, so words and number agree.
    const std::optional<qint64> count = Conversions::ToCentavos(amount);
    assert(count && *count >= 0 && *count <= 99'999'999);
    if (*count == 0)
        return std::string();
    const auto centavos = static_cast<std::size_t>(*count);
    const std::size_t thousands = centavos / 100'000;
    const std::size_t units = centavos / 100 % 1000;
    const std::size_t cents = centavos % 100;

    const WordTables& tables = Tables();
    if (thousands != 0)
        return tables.Join(tables.groups[thousands], tables.afterThousands[units], tables.centsAfterReais[cents]);
    if (units != 0)
        return tables.Join(tables.reaisAlone[units], tables.centsAfterReais[cents]);
    return tables.Join(tables.centsAlone[cents]);
}

} // namespace Extens
