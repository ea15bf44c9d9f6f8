// Texts folded for comparison: without accents and in case-folded letters.
#pragma once

#include <QString>

namespace Folding {

// The text without accents and in case-folded letters: "João" and "joao"
// fold alike. With a limit, folding stops once the result is longer.
QString Fold(const QString& text, qsizetype limit = -1);

} // namespace Folding
