#include "extens/Extens.h"

#include "conversions/Conversions.h"
#include "dialogs/Dialogs.h"

#include <cassert>
#include <utility>

namespace Extens {

const std::array<const char*, 9> UnitWords{"Um", "Dois", "Três", "Quatro", "Cinco", "Seis", "Sete", "Oito", "Nove"};
const std::array<const char*, 9> TeenWords{"Onze",      "Doze",      "Treze",   "Quatorze", "Quinze",
                                           "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
const std::array<const char*, 9> TenWords{"Dez",      "Vinte",   "Trinta",  "Quarenta", "Cinqüenta",
                                          "Sessenta", "Setenta", "Oitenta", "Noventa"};
const std::array<const char*, 9> HundredWords{"Cento",      "Duzentos",   "Trezentos",  "Quatrocentos", "Quinhentos",
                                              "Seiscentos", "Setecentos", "Oitocentos", "Novecentos"};

namespace {

// The word for a digit character '1' to '9'.
std::string Word(const std::array<const char*, 9>& table, char digit)
{
    assert(digit >= '1' && digit <= '9');
    return table[static_cast<std::size_t>(digit - '1')];
}

} // namespace

std::string ChooseText(bool condition, std::string whenTrue, std::string whenFalse)
{
    return condition ? std::move(whenTrue) : std::move(whenFalse);
}

std::string GroupInWords(const std::string& group)
{
    assert(group.size() == 3);
    const char h = group[0];
    const char t = group[1];
    const char u = group[2];

    std::string unitsWord;
    std::string tensWord;
    std::string hundredsWord;
    if (t != '1' || u == '0') {
        if (t != '0')
            tensWord = Word(TenWords, t);
        if (u != '0')
            unitsWord = Word(UnitWords, u);
    } else {
        unitsWord = Word(TeenWords, u);
    }

    if (h == '1' && unitsWord.empty() && tensWord.empty())
        hundredsWord = "Cem";
    else if (h != '0')
        hundredsWord = Word(HundredWords, h);

    return hundredsWord + ChooseText(!hundredsWord.empty() && (!tensWord.empty() || !unitsWord.empty()), " e ", "") +
           tensWord + ChooseText(!tensWord.empty() && !unitsWord.empty(), " e ", "") + unitsWord;
}

std::string AmountInWords(double amount)
{
    // Held in extended precision so that the double nearest 999 999,99 passes.
    constexpr long double UpperBound = 999999.99L;
    if (!(static_cast<long double>(amount) <= UpperBound && amount >= 0)) {
        Dialogs::ShowMessage(QString::fromUtf8("O valor está fora do intervalo permitido.") +
                             QString::fromUtf8("O número deve ser maior ou igual a zero e menor que 999.999,99.") +
                             QString::fromUtf8(" Se não for corrigido o número não será escrito por extenso."));
        return {};
    }

    // The same rounding as the re-shown value, so words and number agree.
    const Conversions::Centavos centavos = Conversions::RoundToCentavos(amount);
    if (centavos.integerDigits == "0" && centavos.decimals == "00")
        return {};

    // The "000000.00" mask; the separator at position 7 plays no part here.
    assert(centavos.integerDigits.size() <= 6);
    const std::string s =
        std::string(6 - centavos.integerDigits.size(), '0') + centavos.integerDigits + "." + centavos.decimals;
    const std::string thousands = s.substr(0, 3);
    const std::string units = s.substr(3, 3);
    const std::string cents = s.substr(7, 2);

    const std::string T = GroupInWords(thousands);
    const std::string U = GroupInWords(units);
    const std::string C = GroupInWords("0" + cents);

    std::string result = T;
    if (!T.empty())
        result += units == "000" ? " Mil Reais" : " Mil, e ";
    if (!(T + U).empty())
        result += U;
    if (T.empty() && units == "001")
        result += " Real";
    else if (units != "000")
        result += " Reais";
    if (C.empty())
        return result + ".";
    if ((T + U).empty())
        result = C;
    else
        result += ", e " + C;
    return result + (cents == "01" ? " Centavo." : " Centavos.");
}

} // namespace Extens
