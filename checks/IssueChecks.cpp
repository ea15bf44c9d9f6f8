// What would be wrong with a receipt if it were issued as it stands.
#include "checks/IssueChecks.h"

#include "extens/Extens.h"
#include "record/Quoted.h"
#include "taxid/TaxId.h"

namespace IssueChecks {

std::vector<Finding> Check(const Receipt& receipt, const std::vector<NamedField>& cut,
                           const Conversions::FormatSettings& settings, Scope scope)
{
    std::vector<Finding> findings;
    const auto wrong = [&](QString Receipt::*field, QString sentence) {
        findings.push_back({field, Gravity::Wrong, std::move(sentence)});
    };
    const auto doubtful = [&](QString Receipt::*field, QString sentence) {
        findings.push_back({field, Gravity::Doubtful, std::move(sentence)});
    };
    if (receipt.Number.trimmed().isEmpty())
        wrong(&Receipt::Number, QStringLiteral("O número do recibo está vazio."));
    if (receipt.Value.trimmed().isEmpty()) {
        wrong(&Receipt::Value, QStringLiteral("O valor está vazio."));
    } else if (const std::optional<double> value = Conversions::TryStrToFloat(receipt.Value, settings); !value) {
        wrong(&Receipt::Value, QStringLiteral("O valor %1 não é um número.").arg(QuotedField(receipt.Value)));
    } else if (const std::optional<std::string> words = Extens::SpellAmount(*value); !words) {
        wrong(&Receipt::Value, QStringLiteral("O valor %1 está fora do intervalo que se escreve por extenso.")
                                   .arg(ShownName(receipt.Value)));
    } else if (QString::fromStdString(*words) != receipt.AmountInWords.trimmed()) {
        wrong(&Receipt::AmountInWords,
              QStringLiteral("O valor por extenso em \"A importância de\" não é o do valor %1.")
                  .arg(ShownName(receipt.Value)));
    }
    if (receipt.ReceivedFrom.trimmed().isEmpty())
        wrong(&Receipt::ReceivedFrom, QStringLiteral("O campo \"Recebi (emos) de\" está vazio."));
    // A receipt without a date goes out as "São Paulo," and nothing.
    if (receipt.Date.trimmed().isEmpty())
        doubtful(&Receipt::Date, QStringLiteral("A data está vazia."));
    else if (scope.dates && Conversions::ReadDate(receipt.Date, settings.locale).form != Conversions::DateRead::Valid)
        doubtful(&Receipt::Date, QStringLiteral("%1 não é uma data: escreva-a como 05/12/2026, 2026-12-05 "
                                                "ou 05 de dezembro de 2026.")
                                     .arg(QuotedField(receipt.Date)));
    for (const NamedField& field : cut)
        doubtful(field.field, QStringLiteral("O texto de \"%1\" não cabe no recibo e seria cortado.").arg(field.name));
    if (const QString problem = TaxId::Problem(TaxId::Verify(receipt.IssuerId)); !problem.isEmpty())
        doubtful(&Receipt::IssuerId, QStringLiteral("CPF/RG %1: %2.").arg(QuotedField(receipt.IssuerId), problem));
    return findings;
}

QStringList Findings(const Receipt& receipt, const QStringList& cutFields, const Conversions::FormatSettings& settings)
{
    std::vector<NamedField> cut;
    for (const QString& name : cutFields)
        cut.push_back({name});
    QStringList sentences;
    for (const Finding& finding : Check(receipt, cut, settings))
        sentences << finding.sentence;
    return sentences;
}

QString Question(const QStringList& findings)
{
    QString text = QStringLiteral("Antes de emitir este recibo:\n");
    for (const QString& finding : findings)
        text += QStringLiteral("\n• ") + finding;
    return text + QStringLiteral("\n\nEmitir assim mesmo?");
}

} // namespace IssueChecks
