#pragma once

#include <array>
#include <string>

// Spells an amount of Reais in Portuguese words.
namespace Extens {

// Entry n-1 stands for the digit n (1 to 9). UTF-8.
extern const std::array<const char*, 9> UnitWords;
extern const std::array<const char*, 9> TeenWords;
extern const std::array<const char*, 9> TenWords;
extern const std::array<const char*, 9> HundredWords;

std::string ChooseText(bool condition, std::string whenTrue, std::string whenFalse);

// Words for a group of exactly three digit characters; empty for "000".
std::string GroupInWords(const std::string& group);

// Words for 0,01 to 999 999,99 Reais, ending in a full stop. Empty for an
// amount that rounds to zero centavos. Out of range (negative, above
// 999 999,99, not a number): shows the out-of-range message, returns empty.
std::string AmountInWords(double amount);

} // namespace Extens
