// The receipt's eleven texts and every name each one goes by: in the book,
// in a spreadsheet, in a prepared receipt file, in the window and on the
// page. Whatever lists the fields reads them from here.
#pragma once

#include "record/Receipt.h"

#include <array>
#include <cstddef>

struct ReceiptField
{
    QString Receipt::*member;
    // The book's column (SQL text: these constants are the only column
    // names that reach a statement).
    const char* bookColumn;
    // Where the column stands among the texts in the book's table: the
    // table keeps the order of its first version, not the form's.
    int bookPlace;
    // The column of a spreadsheet the batch reads and the export writes.
    const char* csvColumn;
    // The key in a prepared receipt (".recibo").
    const char* fileKey;
    // The window's control holding it, and its caption there (for a memo,
    // the caption standing above it).
    const char* control;
    const char* caption;
    // Whether the window offers the book's earlier texts for it.
    bool completed;
    // The page's label printing it, what stands before it there, and what a
    // message calls that label. A label printing two fields prints them in
    // this order, each after its own words.
    const char* label;
    const char* lead;
    const char* labelName;
    // Whether "Novo recibo" keeps it for the next receipt: the issuer's side
    // and the city. The rest is emptied, the number and the date then
    // written anew.
    bool keptByNewReceipt;
};

// In the form's order, which is also the order of a spreadsheet's columns
// and of a prepared receipt's keys.
inline constexpr std::array<ReceiptField, 11> ReceiptFields{{
    {&Receipt::Number, "number", 0, "numero", "number", "LabeledEdit1", "RECIBO Nº", false, "lnrecibo", "Nº ",
     "RECIBO Nº", false},
    {&Receipt::Value, "value_text", 1, "valor", "value", "LabeledEdit2", "VALOR", false, "lvalor", "VALOR R$ ", "VALOR",
     false},
    {&Receipt::ReceivedFrom, "payer", 3, "recebido_de", "receivedFrom", "LabeledEdit3", "Recebi (emos) de:", true,
     "lrecebi", "Recebi (emos) de: ", "Recebi (emos) de", false},
    {&Receipt::PayerAddress, "payer_address", 4, "endereco", "payerAddress", "LabeledEdit4", "Endereço", true,
     "lendereco", "Endereço: ", "Endereço", false},
    {&Receipt::AmountInWords, "amount_words", 2, "importancia", "amountInWords", "Memo1", "A importância de:", false,
     "Limportancia", "A importância de: ", "A importância de", false},
    {&Receipt::Reference, "reference", 5, "referente", "reference", "Memo2", "Referente", false, "lreferente",
     "Referente ", "Referente", false},
    {&Receipt::City, "city", 6, "cidade", "city", "LabeledEdit5", "Cidade", true, "lcidade", "", "Cidade e data", true},
    {&Receipt::Date, "date_text", 7, "data", "date", "LabeledEdit6", "Dia/Mês/Ano (por extenso)", false, "lcidade",
     ", ", "Cidade e data", false},
    {&Receipt::Issuer, "issuer", 8, "emitente", "issuer", "LabeledEdit7", "Emitente", true, "lemitente",
     "Emitente: ", "Emitente e CPF/RG", true},
    {&Receipt::IssuerId, "issuer_id", 9, "cpf_rg", "issuerId", "LabeledEdit8", "CPF/RG", true, "lemitente",
     " CPF/RG: ", "Emitente e CPF/RG", true},
    {&Receipt::IssuerAddress, "issuer_address", 10, "endereco_emitente", "issuerAddress", "LabeledEdit9", "Endereço",
     true, "lendereco1", "Endereço: ", "Endereço do emitente", true},
}};

// Where a field is in ReceiptFields; -1 for no text of the receipt.
constexpr int FieldIndex(QString Receipt::*member)
{
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
        if (ReceiptFields[field].member == member)
            return int(field);
    return -1;
}

inline bool Receipt::SameTexts(const Receipt& other) const
{
    for (const ReceiptField& field : ReceiptFields)
        if (this->*field.member != other.*field.member)
            return false;
    return true;
}
