#include "checks/IssueChecks.h"

#include "extens/Extens.h"
#include "taxid/TaxId.h"

namespace IssueChecks {

QStringList Findings(const Receipt& receipt, const QStringList& cutFields, const Conversions::FormatSettings& settings)
{
    QStringList findings;
    if (receipt.Number.trimmed().isEmpty())
        findings << QStringLiteral("O número do recibo está vazio.");
    if (receipt.Value.trimmed().isEmpty()) {
        findings << QStringLiteral("O valor está vazio.");
    } else if (const std::optional<double> value = Conversions::TryStrToFloat(receipt.Value, settings); !value) {
        findings << QStringLiteral("O valor \"%1\" não é um número.").arg(receipt.Value);
    } else if (const std::optional<std::string> words = Extens::SpellAmount(*value); !words) {
        findings << QStringLiteral("O valor %1 está fora do intervalo que se escreve por extenso.").arg(receipt.Value);
    } else if (QString::fromStdString(*words) != receipt.AmountInWords.trimmed()) {
        findings
            << QStringLiteral("O valor por extenso em \"A importância de\" não é o do valor %1.").arg(receipt.Value);
    }
    if (receipt.ReceivedFrom.trimmed().isEmpty())
        findings << QStringLiteral("O campo \"Recebi (emos) de\" está vazio.");
    if (receipt.Date.trimmed().isEmpty())
        findings << QStringLiteral("A data está vazia.");
    for (const QString& field : cutFields)
        findings << QStringLiteral("O texto de \"%1\" não cabe no recibo e seria cortado.").arg(field);
    if (const QString problem = TaxId::Problem(TaxId::Verify(receipt.IssuerId)); !problem.isEmpty())
        findings << QStringLiteral("CPF/RG \"%1\": %2.").arg(receipt.IssuerId, problem);
    return findings;
}

QString Question(const QStringList& findings)
{
    QString text = QStringLiteral("Antes de emitir este recibo:\n");
    for (const QString& finding : findings)
        text += QStringLiteral("\n• ") + finding;
    return text + QStringLiteral("\n\nEmitir assim mesmo?");
}

} // namespace IssueChecks
