// What would be wrong with a receipt if it were issued as it stands.
#pragma once

#include "conversions/Conversions.h"
#include "record/Receipt.h"

#include <QStringList>

#include <vector>

// What would be wrong with a receipt if it were issued as it stands: a
// control character in a text, a value that does not convert, is zero or
// whose words in the amount box say another amount (or none), an empty
// number, value, payer or date, texts the page would cut, wrong CPF/CNPJ
// check digits, and when asked a date that is no date. Changes nothing.
namespace IssueChecks {

// Wrong: the page would be a wrong receipt (no number, no value or no
// payer, the words of another value): it is not issued. Doubtful: the
// receipt holds, but something on it is likely not meant so: it is issued
// once the user says so.
enum class Gravity { Wrong, Doubtful };

struct Finding
{
    QString Receipt::*field; // the field it is about
    Gravity gravity;
    QString sentence; // in Portuguese, full stop included
};

// What is checked besides what the window checks.
struct Scope
{
    // The date is no date (in words or in figures); an empty one is a
    // finding always.
    bool dates = false;
};

// Every finding, in the order of the fields on the page. cut: the fields
// whose text does not fit its box on the page, by their names in the window.
std::vector<Finding> Check(const Receipt& receipt, const std::vector<NamedField>& cut,
                           const Conversions::FormatSettings& settings = Conversions::FormatSettings::System(),
                           Scope scope = {});

// One sentence per finding, in Portuguese; empty when all is well.
// cutFields: the fields whose text does not fit its box on the page.
QStringList Findings(const Receipt& receipt, const QStringList& cutFields,
                     const Conversions::FormatSettings& settings = Conversions::FormatSettings::System());

// Why a receipt with findings that are Wrong is not issued: every one of them.
QString Refusal(const QStringList& findings);

// The question asked before issuing: every finding, then "Emitir assim mesmo?".
QString Question(const QStringList& findings);

} // namespace IssueChecks
