#pragma once

#include <QString>

class QObject;
class TQuickRep;

// The receipt's fields as the entry window holds them.
struct ReceiptFields
{
    QString Number;        // LabeledEdit1
    QString Value;         // LabeledEdit2
    QString ReceivedFrom;  // LabeledEdit3
    QString PayerAddress;  // LabeledEdit4
    QString AmountInWords; // Memo1
    QString Reference;     // Memo2
    QString City;          // LabeledEdit5
    QString Date;          // LabeledEdit6
    QString Issuer;        // LabeledEdit7
    QString IssuerId;      // LabeledEdit8
    QString IssuerAddress; // LabeledEdit9
};

// The A4 receipt layout, QuickRep1, owned by `owner`.
TQuickRep* CreateReceiptReport(QObject* owner);

// Puts the fields, each behind its printed caption, into the receipt's
// labels, copied as they stand; the report's title becomes "Recibo " and
// the number.
void FillReceipt(TQuickRep& report, const ReceiptFields& fields);
