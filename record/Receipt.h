// One receipt as every part passes it around.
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
    QString Number;
    QString Value; // as printed
    QString ReceivedFrom;
    QString PayerAddress;
    QString AmountInWords;
    QString Reference;
    QString City;
    QString Date;
    QString Issuer;
    QString IssuerId;
    QString IssuerAddress;

    std::optional<qint64> ValueCentavos; // empty when Value is no number
    QDateTime IssuedAt;                  // UTC; invalid until issued

    // The eleven texts alike: printing such a receipt again is a reprint.
    bool SameTexts(const Receipt& other) const; // record/Fields.h
};

Q_DECLARE_METATYPE(Receipt)

// One of a receipt's texts, by its member, and the name a message calls it by.
struct NamedField
{
    QString name;
    QString Receipt::*field = nullptr;
};

// The fields' names, and the comparison made from them, follow the record.
#include "record/Fields.h"
