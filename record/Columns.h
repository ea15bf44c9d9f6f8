// A spreadsheet of receipts beside the fields' own columns: what the book's
// export adds, and how a text is kept from being taken for a formula.
#pragma once

#include "record/Fields.h"

#include <array>
#include <utility>

// What the book keeps of a receipt besides its texts: the export writes
// these columns after the receipt's, and the batch reads past them, so that
// an export can be printed again.
enum class BookColumn { IssuedAt, Status, Reprints, VoidedAt, VoidReason, ValueCentavos };

inline constexpr std::array<std::pair<BookColumn, const char*>, 6> BookColumns{{
    {BookColumn::IssuedAt, "emitido_em"},
    {BookColumn::Status, "situacao"},
    {BookColumn::Reprints, "reimpressoes"},
    {BookColumn::VoidedAt, "cancelado_em"},
    {BookColumn::VoidReason, "motivo_cancelamento"},
    {BookColumn::ValueCentavos, "valor_centavos"},
}};

// A text a spreadsheet would take for a formula ("=HIPERLINK(...)", "@SOMA"):
// the export writes it behind an apostrophe, as spreadsheets mark a text,
// and the batch reads it without.
inline bool TakenForAFormula(QStringView text)
{
    return !text.isEmpty() && QStringView(u"=+-@\t\r").contains(text.front());
}

inline QString ForSpreadsheet(const QString& text)
{
    return TakenForAFormula(text) ? u'\'' + text : text;
}

inline QString FromSpreadsheet(const QString& text)
{
    return text.startsWith(u'\'') && TakenForAFormula(QStringView(text).mid(1)) ? text.mid(1) : text;
}
