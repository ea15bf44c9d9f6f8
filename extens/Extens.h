// Spells an amount of Reais in Portuguese words.
#pragma once

#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

// Spells an amount of Reais in Portuguese words.
namespace Extens {

// Entry n-1 stands for the digit n (1 to 9). UTF-8.
inline constexpr std::array<std::string_view, 9> UnitWords{"Um",   "Dois", "Três", "Quatro", "Cinco",
                                                           "Seis", "Sete", "Oito", "Nove"};
inline constexpr std::array<std::string_view, 9> TeenWords{"Onze",      "Doze",      "Treze",   "Quatorze", "Quinze",
                                                           "Dezesseis", "Dezessete", "Dezoito", "Dezenove"};
inline constexpr std::array<std::string_view, 9> TenWords{"Dez",      "Vinte",   "Trinta",  "Quarenta", "Cinqüenta",
                                                          "Sessenta", "Setenta", "Oitenta", "Noventa"};
inline constexpr std::array<std::string_view, 9> HundredWords{"Cento",        "Duzentos",   "Trezentos",
                                                              "Quatrocentos", "Quinhentos", "Seiscentos",
                                                              "Setecentos",   "Oitocentos", "Novecentos"};

std::string ChooseText(bool condition, std::string whenTrue, std::string whenFalse);

// Words for a group of exactly three digit characters; empty for "000".
std::string GroupInWords(const std::string& group);

// The words for 0,01 to 999 999,99 Reais, ending in a full stop; empty for
// an amount that rounds to zero centavos. No value when the amount is out of
// range (negative, above 999 999,99, not a number). Shows nothing.
std::optional<std::string> SpellAmount(double amount);

// The out-of-range message, in the three pieces the window shows joined.
std::string OutOfRangeMessage();

// SpellAmount for the window: out of range tells the out-of-range message
// through the reporter and gives the empty text.
std::string AmountInWords(double amount);

// Who tells AmountInWords' out-of-range message: the window layer hands its
// message box at start-up; without one nothing is told. An empty function
// removes it.
void SetOutOfRangeReporter(std::function<void(const QString& message)> reporter);

} // namespace Extens
