// Characters no receipt's text may hold: they print as nothing or as boxes,
// and a NUL cuts the text short wherever it is passed on as C text.
#pragma once

#include <QString>

#include <optional>

// Where the first control character of the text is (a NUL, an escape, a
// form feed...), if it holds one; line breaks and tabs are a text's own.
inline std::optional<qsizetype> FirstControlCharacter(QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if ((c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r') || (c >= 0x7F && c <= 0x9F))
            return i;
    }
    return std::nullopt;
}

// "U+0000", as a message names the character.
inline QString CharacterCode(QChar c)
{
    return QStringLiteral("U+%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
}
