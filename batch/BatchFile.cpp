// Reading a batch file of receipts and checking every row before any is printed.
#include "batch/BatchFile.h"

#include "checks/IssueChecks.h"
#include "extens/Extens.h"
#include "folding/Folding.h"
#include "numbering/Numbering.h"
#include "record/Columns.h"
#include "record/ControlCharacters.h"
#include "record/Quoted.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace Batch {

namespace {

// The columns the conversion treats apart from plain texts.
constexpr int Numero = FieldIndex(&Receipt::Number);
constexpr int Valor = FieldIndex(&Receipt::Value);
constexpr int Importancia = FieldIndex(&Receipt::AmountInWords);
constexpr int Data = FieldIndex(&Receipt::Date);
constexpr int RecebidoDe = FieldIndex(&Receipt::ReceivedFrom);
constexpr int ColumnCount = int(ReceiptFields.size());

// A header field with no name: its values must be empty.
constexpr int Unnamed = -1;
// A header name that is no column, already reported: its values are ignored.
constexpr int Unknown = -2;
// One of the book's own columns of an export: its values are ignored.
constexpr int FromBook = -3;

using Numbering::LargestNumber;

// The number an empty number stands for while its row is checked: the
// numbers are known once the whole file is read, and checked then.
const QString SomeNumber = QStringLiteral("1");

// A value as spreadsheets write it: spaces, plain or not breaking, and the
// currency sign around it (" R$ 2.350,00 "). What is left is for the
// conversion the value field makes.
QString BareValue(const QString& value)
{
    QString bare = value.trimmed();
    if (bare.startsWith(QStringLiteral("R$")))
        bare = bare.mid(2).trimmed();
    return bare;
}

// A sign before the value, or before its currency sign ("-R$ 5,00"), and
// a number after it: a dash alone is how some spreadsheets write zero.
bool Negative(const QString& value)
{
    QString bare = value.trimmed();
    if (!bare.startsWith(u'-'))
        bare = BareValue(value);
    if (!bare.startsWith(u'-') && !bare.startsWith(QChar(0x2212)))
        return false;
    return std::any_of(bare.begin(), bare.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// A name as the window or the page writes it, reduced to its letters and
// figures: "Recebi (emos) de:" and "recebi emos de" are one name.
QString LooseName(const QString& name)
{
    QString loose;
    for (const QChar c : Folding::Fold(name))
        if (c.isLetterOrNumber())
            loose += c;
        else if (!loose.isEmpty() && !loose.endsWith(u'_'))
            loose += u'_';
    if (loose.endsWith(u'_'))
        loose.chop(1);
    return loose;
}

// The columns a header may name by the window's caption or the page's
// words for them ("CPF/RG", "Dia/Mês/Ano (por extenso)", "A importância
// de:"), each with every column it names: a name of two columns ("Cidade
// e data", the two "Endereço") names none.
const QHash<QString, QList<int>>& CaptionNames()
{
    static const QHash<QString, QList<int>> names = [] {
        QHash<QString, QList<int>> names;
        for (int column = 0; column < ColumnCount; ++column) {
            const ReceiptField& field = ReceiptFields[std::size_t(column)];
            for (const char* name : {field.caption, field.labelName, field.lead}) {
                const QString loose = LooseName(QString::fromUtf8(name));
                if (!loose.isEmpty() && !names[loose].contains(column))
                    names[loose].push_back(column);
            }
        }
        return names;
    }();
    return names;
}

// A payer that is the spreadsheet's own sum of the rows: "Total", "TOTAL:".
bool TotalsWord(const QString& payer)
{
    static const QStringList words{QStringLiteral("total"),       QStringLiteral("subtotal"),
                                   QStringLiteral("sub_total"),   QStringLiteral("soma"),
                                   QStringLiteral("total_geral"), QStringLiteral("soma_total")};
    // Each row's payer passes here: a name longer than any of the words is none.
    return payer.size() <= 16 && words.contains(LooseName(payer));
}

} // namespace

QStringList ColumnNames()
{
    static const QStringList names = [] {
        QStringList names;
        for (const ReceiptField& field : ReceiptFields)
            names << QString::fromLatin1(field.csvColumn);
        return names;
    }();
    return names;
}

BatchFile::BatchFile(QByteArray text, RowContext context, const QString& path, qsizetype offset)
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
            int column = int(names.indexOf(name));
            const QList<int> captioned = column < 0 ? CaptionNames().value(LooseName(header_[field])) : QList<int>();
            if (captioned.size() == 1)
                column = captioned.front();
            if (captioned.size() > 1) {
                QStringList which;
                for (const int named : captioned)
                    which << names[named];
                columnOf_.push_back(Unknown);
                Add({header.line, ShownName(header_[field].trimmed()),
                     QStringLiteral("coluna ambígua: pode ser ") + which.join(QStringLiteral(" ou ")) +
                         QStringLiteral("; dê-lhe o nome de uma delas")});
            } else if (name.isEmpty()) {
                columnOf_.push_back(Unnamed);
            } else if (column < 0 && std::any_of(BookColumns.begin(), BookColumns.end(), [&](const auto& book) {
                           return name == QLatin1StringView(book.second);
                       })) {
                columnOf_.push_back(FromBook);
            } else if (column < 0) {
                columnOf_.push_back(Unknown);
                Add({header.line, ShownName(header_[field].trimmed()),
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
        // Under a wrong header what the rows would print is not known: they
        // are read, but not checked as receipts.
        const bool checkRows = errors_.empty();

        QHash<QString, int> numbers; // given number's key to the line it is first on
        std::optional<qint64> largest;
        std::vector<int> numbered; // the lines of the rows the batch numbers
        Csv::Record row;
        qint64 unnumbered = 0;
        Totals totals;
        for (;;) {
            if (count_ % MarkEvery == 0)
                marks_.push_back({reader.Position(), reader.Line(), unnumbered});
            if (!reader.Next(row))
                break;
            ++count_;
            if (fieldOf_[Numero] < 0 || row.fields.value(fieldOf_[Numero]).isEmpty())
                ++unnumbered;
            std::vector<InputError> found;
            const Receipt receipt = Convert(row, nullptr, [&](InputError error) { found.push_back(std::move(error)); });
            if (checkRows) {
                CheckRow(row.line, receipt, found);
                CheckTotal(row.line, receipt, totals, found);
            }
            for (InputError& error : found)
                Add(std::move(error));
            const QString number =
                fieldOf_[Numero] < 0 ? QString() : FromSpreadsheet(row.fields.value(fieldOf_[Numero]));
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
        if (checkRows)
            CheckNumbers(numbered);
    } catch (const Csv::ECsvError& error) {
        const QString column = std::size_t(error.Field()) < columnOf_.size() && columnOf_[error.Field()] >= 0
                                   ? names[columnOf_[error.Field()]]
                                   : QString();
        Add({error.Line(), column, error.Message()});
    }
    if (count_ == 0 && errors_.empty())
        Add({header.line, {}, QStringLiteral("nenhum recibo: o arquivo só tem a linha de cabeçalho")});
    // Checked, a big file is let go and read again as its rows are needed:
    // when it is still the file these bytes were read from.
    if (!path.isEmpty() && errors_.empty()) {
        if (const std::unique_ptr<QFile> input = Platform::OpenPlainFile(path)) {
            const Stamp stamp = StampOf(input->handle());
            bool same = stamp.size == offset + text_.size() && input->seek(offset);
            for (qsizetype at = 0; same && at < text_.size(); at += 64 * 1024)
                same = input->read(64 * 1024) ==
                       QByteArrayView(text_).sliced(at, std::min<qsizetype>(64 * 1024, text_.size() - at));
            if (same) {
                path_ = path;
                offset_ = offset;
                stamp_ = stamp;
                text_ = QByteArray();
            }
        }
    }
}

namespace {

EInputChanged InputChanged()
{
    return EInputChanged(QStringLiteral("a planilha mudou no disco enquanto o lote era impresso; nada foi gravado nem "
                                        "registrado"));
}

} // namespace

void BatchFile::CheckUnchanged() const
{
    if (path_.isEmpty())
        return;
    const std::unique_ptr<QFile> input = Platform::OpenPlainFile(path_);
    if (!input || !(StampOf(input->handle()) == stamp_))
        throw InputChanged();
}

std::size_t BatchFile::MarkBefore(int row) const
{
    return std::min(std::size_t(std::max(row, 0) / MarkEvery), std::max<std::size_t>(marks_.size(), 1) - 1);
}

Csv::Reader BatchFile::RowsFrom(std::size_t mark, std::unique_ptr<QFile>& input) const
{
    const Mark at = mark < marks_.size() ? marks_[mark] : Mark{};
    if (path_.isEmpty()) {
        Csv::Reader reader(text_, separator_);
        reader.Resume(at.position, at.line == 0 ? 1 : at.line);
        return reader;
    }
    input = Platform::OpenPlainFile(path_);
    if (!input || !(StampOf(input->handle()) == stamp_))
        throw InputChanged();
    Csv::Reader reader(input.get(), separator_);
    try {
        reader.Resume(offset_ + at.position, at.line == 0 ? 1 : at.line);
    } catch (const Csv::ECsvError&) {
        throw InputChanged();
    }
    return reader;
}

void BatchFile::Add(InputError error)
{
    int& kept = error.warning ? warnings_ : refusals_;
    if (kept < MaxErrors) {
        ++kept;
        errors_.push_back(std::move(error));
    } else {
        ++(error.warning ? moreWarnings_ : moreErrors_);
    }
}

void BatchFile::CheckTotal(int line, const Receipt& receipt, Totals& totals, std::vector<InputError>& found) const
{
    const QStringList names = ColumnNames();
    const auto isTotal = [&](int column, const QString& what) {
        found.push_back({line, names[column],
                         what + QStringLiteral(": parece a linha de total da planilha, não um "
                                               "recibo; apague-a")});
        totals.sinceTotal = 0;
        totals.rowsSinceTotal = 0;
    };
    if (TotalsWord(receipt.ReceivedFrom)) {
        isTotal(RecebidoDe, QuotedField(receipt.ReceivedFrom.trimmed()));
        return;
    }
    if (TotalsWord(receipt.Number)) {
        isTotal(Numero, QuotedField(receipt.Number.trimmed()));
        return;
    }
    if (!receipt.ValueCentavos)
        return;
    const qint64 value = *receipt.ValueCentavos;
    const bool bare = receipt.PayerAddress.trimmed().isEmpty() && receipt.Reference.trimmed().isEmpty();
    // Receipts rarely go without an address and a reference where the others
    // carry them; a receipt with no payer never does.
    if (bare && value > 0 && (receipt.ReceivedFrom.trimmed().isEmpty() || totals.described)) {
        const auto sumOf = [&](qint64 sum, int rows) {
            return rows >= 2 && value == sum
                       ? std::optional<QString>(QStringLiteral("R$ ") +
                                                Conversions::FormatCentavos(value, context_.format) +
                                                QStringLiteral(" é a soma das ") + QString::number(rows) +
                                                QStringLiteral(" linhas acima, e a linha não tem endereço nem "
                                                               "referência"))
                       : std::nullopt;
        };
        if (std::optional<QString> what = sumOf(totals.sinceTotal, totals.rowsSinceTotal))
            return isTotal(Valor, *what);
        if (std::optional<QString> what = sumOf(totals.all, totals.rows))
            return isTotal(Valor, *what);
    }
    totals.sinceTotal += value;
    totals.all += value;
    ++totals.rowsSinceTotal;
    ++totals.rows;
    totals.described = totals.described || !bare;
}

void BatchFile::CheckNumbers(const std::vector<int>& numbered)
{
    if (!context_.cutTexts)
        return;
    // Figures are all as wide: whether a number is cut depends on its length.
    QHash<int, std::optional<QString>> cutOfLength;
    const auto cut = [&](const QString& number) {
        auto known = cutOfLength.constFind(int(number.size()));
        if (known != cutOfLength.constEnd())
            return *known;
        Receipt receipt;
        receipt.Number = number;
        std::vector<NamedField> texts = context_.cutTexts(receipt);
        std::erase_if(texts, [](const NamedField& text) { return text.field != &Receipt::Number; });
        std::optional<QString> sentence;
        for (const IssueChecks::Finding& finding : IssueChecks::Check(receipt, texts, context_.format))
            if (finding.field == &Receipt::Number && finding.gravity == IssueChecks::Gravity::Doubtful)
                sentence = finding.sentence;
        return *cutOfLength.insert(int(number.size()), sentence);
    };
    const qint64 room = LargestNumber - largestNumber_;
    for (std::size_t row = 0; row < numbered.size() && qint64(row) < room; ++row)
        if (const std::optional<QString> sentence = cut(QString::number(largestNumber_ + 1 + qint64(row))))
            Add({numbered[row], ColumnNames()[Numero], *sentence, true});
}

void BatchFile::CheckRow(int line, Receipt receipt, std::vector<InputError>& found) const
{
    if (receipt.Number.isEmpty() && context_.numbering)
        receipt.Number = SomeNumber;
    const std::vector<NamedField> cut = context_.cutTexts ? context_.cutTexts(receipt) : std::vector<NamedField>();
    const std::size_t converted = found.size();
    for (const IssueChecks::Finding& finding :
         IssueChecks::Check(receipt, cut, context_.format, IssueChecks::Scope{.dates = true})) {
        const int at = FieldIndex(finding.field);
        const QString column = at < 0 ? QString() : QString::fromLatin1(ReceiptFields[std::size_t(at)].csvColumn);
        // A column whose text did not convert is told once.
        if (std::any_of(found.begin(), found.begin() + qsizetype(converted),
                        [&](const InputError& error) { return error.column == column; }))
            continue;
        found.push_back({line, column, finding.sentence, finding.gravity == IssueChecks::Gravity::Doubtful});
    }
}

Receipt BatchFile::Convert(const Csv::Record& record, qint64* nextNumber,
                           const std::function<void(InputError)>& report) const
{
    const QStringList names = ColumnNames();
    // A text with a control character is told that, and nothing more.
    std::vector<bool> controlled(std::size_t(record.fields.size()), false);
    const auto fail = [&](int column, const QString& message) {
        if (report && !(fieldOf_[column] >= 0 && fieldOf_[column] < record.fields.size() &&
                        controlled[std::size_t(fieldOf_[column])]))
            report({record.line, names[column], message});
    };
    const auto text = [&](int column) {
        return fieldOf_[column] < 0 ? QString() : FromSpreadsheet(record.fields.value(fieldOf_[column]));
    };

    if (report) {
        for (int field = 0; field < record.fields.size(); ++field) {
            if (const std::optional<qsizetype> at = FirstControlCharacter(record.fields[field])) {
                const int column = std::size_t(field) < columnOf_.size() ? columnOf_[field] : Unnamed;
                report({record.line,
                        column >= 0 ? names[column]
                        : std::size_t(field) < std::size_t(header_.size()) && !header_[field].trimmed().isEmpty()
                            ? ShownName(header_[field].trimmed())
                            : QStringLiteral("campo ") + QString::number(field + 1),
                        QStringLiteral("caractere de controle (") + CharacterCode(record.fields[field][*at]) +
                            QStringLiteral(") na posição ") + QString::number(*at + 1) +
                            QStringLiteral(" do texto: apague-o da planilha")});
                controlled[std::size_t(field)] = true;
                continue;
            }
            if (record.fields[field].isEmpty() ||
                (std::size_t(field) < columnOf_.size() && columnOf_[field] != Unnamed))
                continue;
            report(
                {record.line, QStringLiteral("campo ") + QString::number(field + 1),
                 QStringLiteral("texto fora das colunas do cabeçalho (") + QuotedField(record.fields[field]) + u')'});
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
    // words of the amount and the value re-shown in the regional format;
    // the currency sign and the spaces around it as spreadsheets write them.
    const QString value = text(Valor);
    receipt.AmountInWords = text(Importancia);
    if (fieldOf_[Valor] >= 0) {
        const std::optional<double> amount = Conversions::TryStrToFloat(BareValue(value), context_.format);
        const std::optional<std::string> words = amount ? Extens::SpellAmount(*amount) : std::nullopt;
        if (value.trimmed().isEmpty()) {
            fail(Valor, QStringLiteral("valor vazio"));
        } else if (Negative(value)) {
            fail(Valor, QuotedField(value) + QStringLiteral(" é um valor negativo: o recibo leva o valor recebido, sem "
                                                            "sinal"));
        } else if (!amount) {
            fail(Valor, QuotedField(value) + QStringLiteral(" não é um valor válido: use ") +
                            Conversions::FormatNumber(1500, context_.format) + QStringLiteral(" ou 1500") +
                            context_.format.decimalSeparator + QStringLiteral("00"));
        } else if (!words) {
            fail(Valor, QuotedField(value) + QStringLiteral(" está fora do intervalo permitido: o valor deve ser maior "
                                                            "ou igual a zero e menor que 999.999,99"));
        } else {
            receipt.Value = Conversions::FormatNumber(*amount, context_.format);
            receipt.ValueCentavos = Conversions::ToCentavos(*amount);
            if (receipt.AmountInWords.isEmpty())
                receipt.AmountInWords = QString::fromStdString(*words);
        }
    }

    // A date written in figures or in words is printed in words; any other
    // text as it is, once the checks have told it.
    receipt.Date = text(Data);
    if (receipt.Date.isEmpty()) {
        receipt.Date = Conversions::DateInWords(context_.today, context_.format.locale);
    } else if (const Conversions::DateRead date = Conversions::ReadDate(receipt.Date, context_.format.locale);
               date.form == Conversions::DateRead::Valid) {
        receipt.Date = Conversions::DateInWords(date.date, context_.format.locale);
    } else if (date.form == Conversions::DateRead::Invalid) {
        fail(Data, QuotedField(receipt.Date) + QStringLiteral(" não é uma data do calendário"));
    }

    for (int column = 0; column < ColumnCount; ++column)
        if (column != Numero && column != Valor && column != Importancia && column != Data)
            receipt.*ReceiptFields[std::size_t(column)].member = text(column);
    return receipt;
}

BatchFile::Cursor::Cursor(const BatchFile& file, int first)
    : file_(file), reader_(file.RowsFrom(file.MarkBefore(first), input_)), next_(file.largestNumber_ + 1)
{
    // From the mark before the first row: the rows from there are skipped,
    // and still take their next numbers.
    const std::size_t mark = file.MarkBefore(first);
    int row = int(mark) * MarkEvery;
    if (mark < file.marks_.size())
        next_ += file.marks_[mark].unnumbered;
    const int numbers = file.fieldOf_[Numero];
    Csv::Record record;
    try {
        for (; row < first && reader_.Next(record); ++row)
            if (numbers < 0 || record.fields.value(numbers).isEmpty())
                ++next_;
    } catch (const Csv::ECsvError&) {
        throw InputChanged();
    }
}

bool BatchFile::Cursor::Next(Receipt& receipt)
{
    Csv::Record record;
    try {
        if (!reader_.Next(record))
            return false;
    } catch (const Csv::ECsvError&) {
        // The rows read before did not fail so: they are another file's.
        throw InputChanged();
    }
    receipt = file_.Convert(record, &next_, {});
    return true;
}

BatchFile::Cursor BatchFile::Receipts(int first) const
{
    return Cursor(*this, first);
}

void BatchFile::ReadNumbers(const std::function<void(const QString& number, int line, bool numbered)>& each) const
{
    std::unique_ptr<QFile> input;
    Csv::Reader reader = RowsFrom(0, input);
    Csv::Record record;
    qint64 next = largestNumber_ + 1;
    for (;;) {
        try {
            if (!reader.Next(record))
                break;
        } catch (const Csv::ECsvError&) {
            throw InputChanged();
        }
        // As Convert numbers the row.
        const QString given = fieldOf_[Numero] < 0 ? QString() : FromSpreadsheet(record.fields.value(fieldOf_[Numero]));
        const bool numbered = given.isEmpty() && context_.numbering;
        each(numbered ? QString::number(next++) : given, record.line, numbered);
    }
}

} // namespace Batch
