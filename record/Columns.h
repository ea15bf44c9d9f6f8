#pragma once

#include "record/Receipt.h"

#include <array>
#include <utility>

// The columns of a spreadsheet of receipts: the names the batch reads and
// the book's export writes, in this order.
struct ReceiptColumn
{
    const char* name;
    QString Receipt::*field;
};

inline constexpr std::array<ReceiptColumn, 11> ReceiptColumns{{
    {"numero", &Receipt::Number},
    {"valor", &Receipt::Value},
    {"recebido_de", &Receipt::ReceivedFrom},
    {"endereco", &Receipt::PayerAddress},
    {"importancia", &Receipt::AmountInWords},
    {"referente", &Receipt::Reference},
    {"cidade", &Receipt::City},
    {"data", &Receipt::Date},
    {"emitente", &Receipt::Issuer},
    {"cpf_rg", &Receipt::IssuerId},
    {"endereco_emitente", &Receipt::IssuerAddress},
}};

// Where a field's column is in ReceiptColumns.
constexpr int ColumnOf(QString Receipt::*field)
{
    for (std::size_t column = 0; column < ReceiptColumns.size(); ++column)
        if (ReceiptColumns[column].field == field)
            return int(column);
    return -1;
}

// What the book keeps of a receipt besides its texts: the export writes
// these columns after the receipt's, and the batch reads past them, so that
// an export can be printed again.
enum class BookColumn { IssuedAt, Reprints, VoidedAt, VoidReason, ValueCentavos };

inline constexpr std::array<std::pair<BookColumn, const char*>, 5> BookColumns{{
    {BookColumn::IssuedAt, "emitido_em"},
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
