// CPF and CNPJ check digits.
#include "taxid/TaxId.h"

#include <vector>

namespace TaxId {
namespace {

// The check digit of the digits before it, weighted from the right by
// weights cycling 2, 3, ..., top.
int CheckDigit(const std::vector<int>& digits, std::size_t count, int top)
{
    int sum = 0;
    int weight = 2;
    for (std::size_t i = count; i-- > 0;) {
        sum += digits[i] * weight;
        weight = weight == top ? 2 : weight + 1;
    }
    const int rest = sum % 11;
    return rest < 2 ? 0 : 11 - rest;
}

} // namespace

Check Verify(const QString& text)
{
    std::vector<int> digits;
    for (const QChar c : text) {
        if (c >= u'0' && c <= u'9')
            digits.push_back(c.unicode() - u'0');
        else if (c != u'.' && c != u'-' && c != u'/' && !c.isSpace())
            return {};
    }
    Check check;
    int top = 0;
    if (digits.size() == 11) {
        check.kind = Kind::Cpf;
        top = 11; // 10 and 11 for the CPF's digits: weights never cycle
    } else if (digits.size() == 14) {
        check.kind = Kind::Cnpj;
        top = 9;
    } else {
        return {};
    }
    bool allEqual = true;
    for (const int digit : digits)
        allEqual = allEqual && digit == digits.front();
    const std::size_t n = digits.size();
    check.valid =
        !allEqual && CheckDigit(digits, n - 2, top) == digits[n - 2] && CheckDigit(digits, n - 1, top) == digits[n - 1];
    return check;
}

QString Problem(const Check& check)
{
    if (check.valid)
        return {};
    return check.kind == Kind::Cpf ? QStringLiteral("CPF inválido") : QStringLiteral("CNPJ inválido");
}

} // namespace TaxId
