#include "batch/BatchFile.h"

#include "numbering/Numbering.h"

#include "extens/Extens.h"

#include <QHash>

#include <vector>

namespace Batch {

namespace {

enum Column {
    Numero,
    Valor,
    RecebidoDe,
    Endereco,
    Importancia,
    Referente,
    Cidade,
    Data,
    Emitente,
    CpfRg,
    EnderecoEmitente,
    ColumnCount
};

// A header field with no name: its values must be empty.
constexpr int Unnamed = -1;
// A header name that is no column, already reported: its values are ignored.
constexpr int Unknown = -2;

QString Quoted(const QString& text)
{
    return u'"' + text + u'"';
}

using Numbering::LargestNumber;

// A date written DD/MM/AAAA or AAAA-MM-DD: valid, invalid (no such day),
// or not written in either form.
enum class DateForm { None, Valid, Invalid };

// The digits of a field, or -1 when it is not made of minDigits to maxDigits digits.
int Digits(QStringView field, int minDigits, int maxDigits)
{
    if (field.size() < minDigits || field.size() > maxDigits)
        return -1;
    int value = 0;
    for (const QChar c : field) {
        if (c < u'0' || c > u'9')
            return -1;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

DateForm ReadDate(const QString& text, QDate& date)
{
    // Read by hand rather than by a shared regular expression: slices of a
    // batch read their rows in parallel.
    const QString trimmed = text.trimmed();
    const QList<QStringView> brazilian = QStringView(trimmed).split(u'/');
    const QList<QStringView> iso = QStringView(trimmed).split(u'-');
    int year = -1, month = -1, day = -1;
    if (brazilian.size() == 3) {
        day = Digits(brazilian[0], 1, 2);
        month = Digits(brazilian[1], 1, 2);
        year = Digits(brazilian[2], 4, 4);
    } else if (iso.size() == 3) {
        year = Digits(iso[0], 4, 4);
        month = Digits(iso[1], 2, 2);
        day = Digits(iso[2], 2, 2);
    }
    if (year < 0 || month < 0 || day < 0)
        return DateForm::None;
    date = QDate(year, month, day);
    return date.isValid() ? DateForm::Valid : DateForm::Invalid;
}

} // namespace

QStringList ColumnNames()
{
    return {QStringLiteral("numero"),           QStringLiteral("valor"),
            QStringLiteral("recebido_de"),      QStringLiteral("endereco"),
            QStringLiteral("importancia"),      QStringLiteral("referente"),
            QStringLiteral("cidade"),           QStringLiteral("data"),
            QStringLiteral("emitente"),         QStringLiteral("cpf_rg"),
            QStringLiteral("endereco_emitente")};
}

BatchFile::BatchFile(QString text, RowContext context)
    : text_(std::move(text)), context_(std::move(context)), separator_(Csv::DetectSeparator(text_)),
      fieldOf_(ColumnCount, -1)
{
    const QStringList names = ColumnNames();
    Csv::Reader reader(text_, separator_);
    Csv::Record header;
    // A fault of the CSV itself ends the reading: what follows it cannot be trusted.
    try {
        if (!reader.Next(header)) {
            Add({1, {}, QStringLiteral("arquivo vazio: falta a linha de cabeçalho com os nomes das colunas")});
            return;
        }
        header_ = header.fields;
        for (int field = 0; field < header_.size(); ++field) {
            const QString name = Csv::FoldedName(header_[field]);
            const int column = int(names.indexOf(name));
            if (name.isEmpty()) {
                columnOf_.push_back(Unnamed);
            } else if (column < 0) {
                columnOf_.push_back(Unknown);
                Add({header.line, header_[field].trimmed(),
                     QStringLiteral("coluna desconhecida; as colunas são: ") + names.join(QStringLiteral(", "))});
            } else if (fieldOf_[column] >= 0) {
                columnOf_.push_back(Unknown);
                Add({header.line, names[column], QStringLiteral("coluna repetida")});
            } else {
                columnOf_.push_back(column);
                fieldOf_[column] = field;
            }
        }
        if (fieldOf_[Valor] < 0)
            Add({header.line, names[Valor], QStringLiteral("falta a coluna obrigatória \"valor\"")});

        QHash<QString, int> numbers; // given number's key to the line it is first on
        std::optional<qint64> largest;
        std::vector<int> numbered; // the lines of the rows the batch numbers
        Csv::Record row;
        while (!moreErrors_ && reader.Next(row)) {
            ++count_;
            Convert(row, nullptr, [this](InputError error) { Add(std::move(error)); });
            const QString number = fieldOf_[Numero] < 0 ? QString() : row.fields.value(fieldOf_[Numero]);
            if (number.isEmpty()) {
                if (context_.numbering)
                    numbered.push_back(row.line);
                continue;
            }
            if (const auto value = Numbering::Value(number))
                largest = std::max(largest.value_or(0), *value);
            // "42" and "042" are one number to the book.
            const QString key = Numbering::Key(number);
            if (const auto first = numbers.constFind(key); first != numbers.constEnd()) {
                Add({row.line, names[Numero],
                     QStringLiteral("Nº ") + number + QStringLiteral(" repetido (já na linha ") +
                         QString::number(*first) + u')'});
                continue;
            }
            numbers.insert(key, row.line);
            if (context_.issuedInBook) {
                if (const auto issued = context_.issuedInBook(number))
                    Add({row.line, names[Numero],
                         QStringLiteral("o recibo Nº ") + number + QStringLiteral(" já foi emitido ") + *issued});
            }
        }
        largestGiven_ = largest;
        largestNumber_ = std::max(largest.value_or(0), context_.largestInBook.value_or(0));
        if (const qint64 room = LargestNumber - largestNumber_; qint64(numbered.size()) > room)
            Add({numbered[std::size_t(room)], names[Numero],
                 QStringLiteral("número vazio: o número seguinte a ") + QString::number(LargestNumber) +
                     QStringLiteral(" teria mais de 18 algarismos; dê o número desta linha")});
    } catch (const Csv::ECsvError& error) {
        const QString column = std::size_t(error.Field()) < columnOf_.size() && columnOf_[error.Field()] >= 0
                                   ? names[columnOf_[error.Field()]]
                                   : QString();
        Add({error.Line(), column, error.Message()});
    }
    if (count_ == 0 && errors_.empty())
        Add({header.line, {}, QStringLiteral("nenhum recibo: o arquivo só tem a linha de cabeçalho")});
}

void BatchFile::Add(InputError error)
{
    if (errors_.size() < MaxErrors)
        errors_.push_back(std::move(error));
    else
        moreErrors_ = true;
}

Receipt BatchFile::Convert(const Csv::Record& record, qint64* nextNumber,
                           const std::function<void(InputError)>& report) const
{
    const QStringList names = ColumnNames();
    const auto fail = [&](int column, const QString& message) {
        if (report)
            report({record.line, names[column], message});
    };
    const auto text = [&](int column) {
        return fieldOf_[column] < 0 ? QString() : record.fields.value(fieldOf_[column]);
    };

    if (report) {
        for (int field = 0; field < record.fields.size(); ++field) {
            if (record.fields[field].isEmpty() ||
                (std::size_t(field) < columnOf_.size() && columnOf_[field] != Unnamed))
                continue;
            report({record.line, QStringLiteral("campo ") + QString::number(field + 1),
                    QStringLiteral("texto fora das colunas do cabeçalho (") + Quoted(record.fields[field]) + u')'});
        }
    }

    Receipt receipt;
    receipt.Number = text(Numero);
    if (receipt.Number.isEmpty()) {
        if (!context_.numbering)
            fail(Numero, QStringLiteral("número vazio: sem o livro de recibos (--no-register) cada recibo "
                                        "precisa do seu número"));
        else if (nextNumber)
            receipt.Number = QString::number((*nextNumber)++);
    }

    // The value as the value field takes it: the strict conversion, the
    // words of the amount and the value re-shown in the regional format.
    const QString value = text(Valor);
    receipt.AmountInWords = text(Importancia);
    if (fieldOf_[Valor] >= 0) {
        const std::optional<double> amount = Conversions::TryStrToFloat(value, context_.format);
        const std::optional<std::string> words = amount ? Extens::SpellAmount(*amount) : std::nullopt;
        if (value.trimmed().isEmpty()) {
            fail(Valor, QStringLiteral("valor vazio"));
        } else if (!amount) {
            fail(Valor, Quoted(value) + QStringLiteral(" não é um valor válido"));
        } else if (!words) {
            fail(Valor, Quoted(value) + QStringLiteral(" está fora do intervalo permitido: o valor deve ser maior "
                                                       "ou igual a zero e menor que 999.999,99"));
        } else {
            receipt.Value = Conversions::FormatNumber(*amount, context_.format);
            receipt.ValueCentavos = Conversions::ToCentavos(*amount);
            if (receipt.AmountInWords.isEmpty())
                receipt.AmountInWords = QString::fromStdString(*words);
        }
    }

    receipt.Date = text(Data);
    QDate date;
    if (receipt.Date.isEmpty()) {
        receipt.Date = Conversions::DateInWords(context_.today, context_.format.locale);
    } else if (const DateForm form = ReadDate(receipt.Date, date); form == DateForm::Valid) {
        receipt.Date = Conversions::DateInWords(date, context_.format.locale);
    } else if (form == DateForm::Invalid) {
        fail(Data, Quoted(receipt.Date) + QStringLiteral(" não é uma data do calendário"));
    }

    receipt.ReceivedFrom = text(RecebidoDe);
    receipt.PayerAddress = text(Endereco);
    receipt.Reference = text(Referente);
    receipt.City = text(Cidade);
    receipt.Issuer = text(Emitente);
    receipt.IssuerId = text(CpfRg);
    receipt.IssuerAddress = text(EnderecoEmitente);
    return receipt;
}

BatchFile::Cursor::Cursor(const BatchFile& file, int first)
    : file_(file), reader_(file.text_, file.separator_), next_(file.largestNumber_ + 1)
{
    Csv::Record record;
    reader_.Next(record); // the header
    // Skipped rows still take their next numbers.
    const int numbers = file.fieldOf_[Numero];
    for (int row = 0; row < first && reader_.Next(record); ++row)
        if (numbers < 0 || record.fields.value(numbers).isEmpty())
            ++next_;
}

bool BatchFile::Cursor::Next(Receipt& receipt)
{
    Csv::Record record;
    if (!reader_.Next(record))
        return false;
    const qint64 before = next_;
    receipt = file_.Convert(record, &next_, {});
    line_ = record.line;
    numbered_ = next_ != before;
    return true;
}

BatchFile::Cursor BatchFile::Receipts(int first) const
{
    return Cursor(*this, first);
}

} // namespace Batch
