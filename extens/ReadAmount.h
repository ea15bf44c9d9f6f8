// Reads an amount of Reais written in Portuguese words back into centavos.
#pragma once

#include <QString>

#include <optional>

namespace Extens {

// The amount the words say, in centavos, for words as a person writes them
// as well as the speller's own: in any case and with accents or without
// ("Cinqüenta", "cinquenta"), with or without the final full stop and the
// commas before "e", "Mil" or "Um Mil", "Real" or "Reais", "Centavo" or
// "Centavos", "Catorze" or "Quatorze", "Hum" for "Um" as cheques write it.
// "Zero Reais" is 0. Up to 999 999,99. No value when the text is no amount
// in words: a number in figures, a word that is no number, numbers out of
// their order ("Vinte e Cem Reais"), no "Reais" nor "Centavos".
std::optional<qint64> ReadAmount(const QString& words);

} // namespace Extens
