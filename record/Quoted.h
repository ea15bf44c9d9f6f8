// A text from a field as a message shows it: cut where a message line would not hold it.
#pragma once

#include <QString>
#include <QStringView>

namespace QuotedDetail {

// How much of a field a message line shows.
constexpr qsizetype Shown = 60;

// The start a message shows of a text too long for it: not between the
// halves of a letter outside the Basic Multilingual Plane.
inline QString Start(QStringView text)
{
    const qsizetype cut = text[Shown - 1].isHighSurrogate() ? Shown - 1 : Shown;
    return text.first(cut).toString() + QStringLiteral("…");
}

inline QString CutNote(QStringView text)
{
    return QStringLiteral(" (cortado; o campo tem ") + QString::number(text.size()) + QStringLiteral(" caracteres)");
}

} // namespace QuotedDetail

// The field's text in quotes. A text longer than a message line holds is cut
// and marked so, with its length: a field of megabytes, or of a hundred
// thousand control characters, would otherwise be the whole message.
inline QString QuotedField(QStringView text)
{
    if (text.size() <= QuotedDetail::Shown)
        return u'"' + text.toString() + u'"';
    return u'"' + QuotedDetail::Start(text) + u'"' + QuotedDetail::CutNote(text);
}

// A name from the file (a header's column) where a message names it: cut
// as QuotedField cuts, without the quotes.
inline QString ShownName(QStringView text)
{
    if (text.size() <= QuotedDetail::Shown)
        return text.toString();
    return QuotedDetail::Start(text) + QuotedDetail::CutNote(text);
}
