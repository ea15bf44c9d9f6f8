// What would be wrong with a receipt if it were issued as it stands.
#include "checks/IssueChecks.h"

#include "extens/Extens.h"
#include "extens/ReadAmount.h"
#include "record/ControlCharacters.h"
#include "record/Quoted.h"
#include "taxid/TaxId.h"

namespace IssueChecks {

namespace {

// Goes through a receipt's texts and collects a Finding for each problem, tied to the member it
// concerns. Check does the judging and does not stop at the first problem, but it compares the
// words of the amount only with a value that could be read and spelled. Findings keeps just the
// sentences of Check's result, and Refusal and Question lay such sentences out as the text of a
// message. Nothing is kept between calls; the settings passed in decide how the value is read and
// how amounts are written.
QString Amount(qint64 centavos, const Conversions::FormatSettings& settings)
{
    return QStringLiteral("R$ ") + Conversions::FormatCentavos(centavos, settings);
}

// What is wrong with the words of the amount, read for the amount they say
// rather than compared letter by letter: the speller's own words, or a
// person's that say the same, are printed as they are.
std::optional<QString> WordsProblem(const QString& given, const std::string& spelled, qint64 centavos,
                                    const Conversions::FormatSettings& settings)
{
    const QString words = given.trimmed();
    // The speller's own words pass without being read back, and empty words are right for a value
    // of zero. Past this line, empty words always stand against a value other than zero.
    if (words == QString::fromStdString(spelled) || (words.isEmpty() && centavos == 0))
        return std::nullopt;
    if (words.isEmpty())
        return QStringLiteral("O valor por extenso em \"A importância de\" está vazio; o valor é %1.")
            .arg(Amount(centavos, settings));
    const std::optional<qint64> said = Extens::ReadAmount(words);
    if (!said) {
        // For zero the advice is to leave the box empty, which the test above accepts.
        const QString wanted = centavos == 0 ? QStringLiteral("deixe-o vazio")
                                             : QStringLiteral("escreva \"%1\"").arg(QString::fromStdString(spelled));
        return QStringLiteral("O texto em \"A importância de\" não é um valor por extenso; para o valor %1, %2.")
            .arg(Amount(centavos, settings), wanted);
    }
    // Compared in whole centavos: "cem reais" is 10000, so beside a value of 15000 it is reported
    // with both amounts.
    if (*said != centavos)
        return QStringLiteral("O valor por extenso em \"A importância de\" diz %1; o valor é %2.")
            .arg(Amount(*said, settings), Amount(centavos, settings));
    return std::nullopt;
}

} // namespace

// A text with several control characters is reported once, for the first of them, with its
// position counted from 1: index 4 is told as 5. The same field may still get other findings
// further down.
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
    // Printed as nothing or as boxes, and cut short where a text is passed on as C text.
    for (const ReceiptField& field : ReceiptFields)
        if (const std::optional<qsizetype> at = FirstControlCharacter(receipt.*field.member))
            wrong(field.member,
                  QStringLiteral("O texto de \"%1\" tem um caractere de controle (%2) na posição %3: "
                                 "apague-o.")
                      .arg(QString::fromUtf8(field.labelName), CharacterCode((receipt.*field.member)[*at]))
                      .arg(*at + 1));
    if (receipt.Number.trimmed().isEmpty())
        wrong(&Receipt::Number, QStringLiteral("O número do recibo está vazio."));
    // Each step relies on the one before: the text is there, it converts, it can be spelled. So
    // only the first of these failures is reported, and the words are not judged against a value
    // that is itself wrong.
    if (receipt.Value.trimmed().isEmpty()) {
        wrong(&Receipt::Value, QStringLiteral("O valor está vazio."));
    } else if (const std::optional<double> value = Conversions::TryStrToFloat(receipt.Value, settings); !value) {
        wrong(&Receipt::Value, QStringLiteral("O valor %1 não é um número.").arg(QuotedField(receipt.Value)));
    } else if (const std::optional<std::string> words = Extens::SpellAmount(*value); !words) {
        wrong(&Receipt::Value, QStringLiteral("O valor %1 está fora do intervalo que se escreve por extenso.")
                                   .arg(ShownName(receipt.Value)));
    } else {
        // Rounded to centavos before the test for zero: 0,004 becomes 0 and is questioned, while
        // 0,005 rounds up to 1 centavo and is not.
        const qint64 centavos = Conversions::ToCentavos(*value).value_or(0);
        // Accepted in silence, it printed an empty "A importância de".
        if (centavos == 0)
            doubtful(&Receipt::Value,
                     QStringLiteral("O valor é %1: o recibo não diria importância alguma.").arg(Amount(0, settings)));
        if (const std::optional<QString> problem = WordsProblem(receipt.AmountInWords, *words, centavos, settings))
            wrong(&Receipt::AmountInWords, *problem);
    }
    if (receipt.ReceivedFrom.trimmed().isEmpty())
        wrong(&Receipt::ReceivedFrom, QStringLiteral("O campo \"Recebi (emos) de\" está vazio."));
    // A receipt without a date goes out as "São Paulo," and nothing.
    const Conversions::DateRead::Form date = receipt.Date.trimmed().isEmpty()
                                                 ? Conversions::DateRead::None
                                                 : Conversions::ReadDate(receipt.Date, settings.locale).form;
    // An empty date only raises a question, but one written as a date that the calendar lacks is
    // Wrong. Text in none of the forms ReadDate knows is mentioned only when scope.dates asks for
    // it.
    if (receipt.Date.trimmed().isEmpty())
        doubtful(&Receipt::Date, QStringLiteral("A data está vazia."));
    // Written as a date, "31/02/2026" is no day anyone was paid on: the batch
    // refuses it, and so does the window.
    else if (date == Conversions::DateRead::Invalid)
        wrong(&Receipt::Date, QStringLiteral("%1 não é uma data do calendário.").arg(QuotedField(receipt.Date)));
    else if (scope.dates && date != Conversions::DateRead::Valid)
        doubtful(&Receipt::Date, QStringLiteral("%1 não é uma data: escreva-a como 05/12/2026, 2026-12-05 "
                                                "ou 05 de dezembro de 2026.")
                                     .arg(QuotedField(receipt.Date)));
    for (const NamedField& field : cut)
        doubtful(field.field, QStringLiteral("O texto de \"%1\" não cabe no recibo e seria cortado.").arg(field.name));
    // An empty text from Problem means there is nothing to report. A bad number is only Doubtful,
    // so the user may still issue the receipt.
    if (const QString problem = TaxId::Problem(TaxId::Verify(receipt.IssuerId)); !problem.isEmpty())
        doubtful(&Receipt::IssuerId, QStringLiteral("CPF/RG %1: %2.").arg(QuotedField(receipt.IssuerId), problem));
    return findings;
}

QStringList Findings(const Receipt& receipt, const QStringList& cutFields, const Conversions::FormatSettings& settings)
{
    std::vector<NamedField> cut;
    // Only the name is filled in: Check's sentence needs no more, and the field of the finding is
    // dropped below.
    for (const QString& name : cutFields)
        cut.push_back({name});
    QStringList sentences;
    // Called with the default scope, so a date text that is no date at all is not reported here.
    for (const Finding& finding : Check(receipt, cut, settings))
        sentences << finding.sentence;
    return sentences;
}

// The sentences carry no gravity, so the caller has to pick the Wrong ones beforehand. An empty
// list would give the heading alone.
QString Refusal(const QStringList& findings)
{
    QString text = QStringLiteral("Este recibo não pode ser emitido:\n");
    for (const QString& finding : findings)
        text += QStringLiteral("\n• ") + finding;
    return text;
}

QString Question(const QStringList& findings)
{
    QString text = QStringLiteral("Antes de emitir este recibo:\n");
    for (const QString& finding : findings)
        text += QStringLiteral("\n• ") + finding;
    return text + QStringLiteral("\n\nEmitir assim mesmo?");
}

} // namespace IssueChecks
