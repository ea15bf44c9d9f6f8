#include "extens/Extens.h"

#include "conversions/Conversions.h"
#include "dialogs/Dialogs.h"

#include <QString>

#include <cassert>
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

    bool Empty() const { return hundreds.empty() && tens.empty() && units.empty(); }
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

// A text put together from constant pieces in a buffer on the stack, then
// copied out with a single allocation: the words are spelled often.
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

    void Clear() { length_ = 0; }

    std::string Join() const { return std::string(buffer_.data(), length_); }

private:
    // The longest amount takes about 130 bytes.
    std::array<char, 256> buffer_; // NOLINT(cppcoreguidelines-pro-type-member-init): written before read
    std::size_t length_ = 0;
};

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

std::string AmountInWords(double amount)
{
    std::optional<std::string> words = SpellAmount(amount);
    if (!words) {
        Dialogs::ShowMessage(QString::fromStdString(OutOfRangeMessage()));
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
    const Conversions::Centavos centavos = Conversions::RoundToCentavos(amount);
    if (centavos.integerDigits == "0" && centavos.decimals == "00")
        return std::string();

    // The "000000.00" mask: thousands in s[0..2], units in s[3..5], centavos
    // in s[7..8]; the separator at s[6] plays no part here.
    assert(centavos.integerDigits.size() <= 6);
    std::array<char, 9> s{'0', '0', '0', '0', '0', '0', '.', centavos.decimals[0], centavos.decimals[1]};
    std::copy(centavos.integerDigits.begin(), centavos.integerDigits.end(),
              s.begin() + static_cast<std::ptrdiff_t>(6 - centavos.integerDigits.size()));
    const std::string_view units(s.data() + 3, 3);
    const std::string_view cents(s.data() + 7, 2);

    const GroupWords T = SpellGroup(s[0], s[1], s[2]);
    const GroupWords U = SpellGroup(s[3], s[4], s[5]);
    const GroupWords C = SpellGroup('0', s[7], s[8]);
    const bool thousandsAndUnitsEmpty = T.Empty() && U.Empty();

    Pieces result;
    result.AddGroup(T);
    if (!T.Empty())
        result.Add(units == "000" ? " Mil Reais" : " Mil, e ");
    if (!thousandsAndUnitsEmpty)
        result.AddGroup(U);
    if (T.Empty() && units == "001")
        result.Add(" Real");
    else if (units != "000")
        result.Add(" Reais");
    if (C.Empty()) {
        result.Add(".");
        return result.Join();
    }
    if (thousandsAndUnitsEmpty)
        result.Clear();
    else
        result.Add(", e ");
    result.AddGroup(C);
    result.Add(cents == "01" ? " Centavo." : " Centavos.");
    return result.Join();
}

} // namespace Extens
