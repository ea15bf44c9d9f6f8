// Texts folded for comparison: without accents and in case-folded letters.
#include "folding/Folding.h"

#include <QList>

#include <algorithm>

namespace Folding {

namespace {

// Appends the letters of a code point without their accents: its canonical
// decomposition, less the marks. One character at a time, since normalizing
// a whole text moves the rest of it for every accented letter, which takes
// seconds for a pasted megabyte.
void AppendUnaccented(QString& out, char32_t c)
{
    if (QChar::decompositionTag(c) == QChar::Canonical) {
        for (const char32_t part : QChar::decomposition(c).toUcs4())
            AppendUnaccented(out, part);
        return;
    }
    if (QChar::category(c) == QChar::Mark_NonSpacing)
        return;
    if (QChar::requiresSurrogates(c)) {
        out += QChar(QChar::highSurrogate(c));
        out += QChar(QChar::lowSurrogate(c));
    } else {
        out += QChar(char16_t(c));
    }
}

} // namespace

QString Fold(const QString& text, qsizetype limit)
{
    QString folded;
    folded.reserve(limit < 0 ? text.size() : std::min(text.size(), limit + 1));
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Plain ASCII has no accents to drop.
        if (c < 0x80) {
            folded += QChar(char16_t(c));
        } else {
            if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
                c = QChar::surrogateToUcs4(text[i], text[i + 1]);
                ++i;
            }
            AppendUnaccented(folded, c);
        }
        if (limit >= 0 && folded.size() > limit)
            break;
    }
    return folded.toCaseFolded();
}

} // namespace Folding
