#pragma once

#include "conversions/Conversions.h"
#include "record/Receipt.h"

#include <QStringList>

// What would be wrong with a receipt if it were issued as it stands: a
// value that does not convert or whose words are not those in the amount
// box, an empty number, value, payer or date, texts the page would cut, wrong
// CPF/CNPJ check digits. Changes nothing.
namespace IssueChecks {

// One sentence per finding, in Portuguese; empty when all is well.
// cutFields: the fields whose text does not fit its box on the page.
QStringList Findings(const Receipt& receipt, const QStringList& cutFields,
                     const Conversions::FormatSettings& settings = Conversions::FormatSettings::System());

// The question asked before issuing: every finding, then "Emitir assim mesmo?".
QString Question(const QStringList& findings);

} // namespace IssueChecks
