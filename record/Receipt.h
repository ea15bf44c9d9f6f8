#pragma once

#include <QDateTime>
#include <QMetaType>
#include <QString>

#include <optional>

// One receipt, passed whole between the window, the page, the receipt book
// and the batch mode: its eleven texts exactly as the form holds them, the
// value in centavos when the value text is a number, and when it was issued.
struct Receipt
{
    QString Number;        // LabeledEdit1
    QString Value;         // LabeledEdit2, as printed
    QString ReceivedFrom;  // LabeledEdit3
    QString PayerAddress;  // LabeledEdit4
    QString AmountInWords; // Memo1
    QString Reference;     // Memo2
    QString City;          // LabeledEdit5
    QString Date;          // LabeledEdit6
    QString Issuer;        // LabeledEdit7
    QString IssuerId;      // LabeledEdit8
    QString IssuerAddress; // LabeledEdit9

    std::optional<qint64> ValueCentavos; // empty when Value is no number
    QDateTime IssuedAt;                  // UTC; invalid until issued

    // The eleven texts alike: printing such a receipt again is a reprint.
    bool SameTexts(const Receipt& other) const
    {
        return Number == other.Number && Value == other.Value && ReceivedFrom == other.ReceivedFrom &&
               PayerAddress == other.PayerAddress && AmountInWords == other.AmountInWords &&
               Reference == other.Reference && City == other.City && Date == other.Date && Issuer == other.Issuer &&
               IssuerId == other.IssuerId && IssuerAddress == other.IssuerAddress;
    }
};

Q_DECLARE_METATYPE(Receipt)

// One of a receipt's texts, by its member, and the name a message calls it by.
struct NamedField
{
    QString name;
    QString Receipt::*field = nullptr;
};
