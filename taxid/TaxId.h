// CPF and CNPJ numbers and their check digits.
#pragma once

#include <QString>

// CPF (11 digits) and CNPJ (14 digits) numbers and their two check digits.
namespace TaxId {

enum class Kind { Other, Cpf, Cnpj };

struct Check
{
    Kind kind = Kind::Other; // Other: neither 11 nor 14 digits, nothing to check
    bool valid = true;       // the check digits are right (always for Other)
};

// Looks at the digits of the text, ignoring '.', '-', '/' and spaces; any
// other character makes it Other (an RG, a name). A number of one digit
// repeated (111.111.111-11) is invalid.
Check Verify(const QString& text);

// "CPF inválido" or "CNPJ inválido" for a wrong number, else empty.
QString Problem(const Check& check);

} // namespace TaxId
