// A batch file of receipts, one row each, checked as a whole before printing.
#pragma once

#include "conversions/Conversions.h"
#include "csv/Csv.h"
#include "platform/PlainFile.h"
#include "record/Receipt.h"

#include <QDate>
#include <QFile>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

// A spreadsheet of receipts, one row each, checked as a whole before any of
// it is printed. Every text goes through what the window does with it.
namespace Batch {

// The columns a batch file may have, in this order in messages.
QStringList ColumnNames();

// Something wrong in the file: its physical line, the column's name (empty
// when the fault is not in one column) and what is wrong, in Portuguese.
struct InputError
{
    int line = 0;
    QString column;
    QString message;
    // Something the receipt may well be meant to carry (a text the page
    // cuts, CPF digits, a date that is no date): it stops the batch only
    // unless warnings are accepted.
    bool warning = false;
};

// What a row's receipt depends on besides the row itself.
struct RowContext
{
    Conversions::FormatSettings format = Conversions::FormatSettings::System();
    // The date an empty date column stands for.
    QDate today = QDate::currentDate();
    // Whether an empty number gets the next one; without the book it is an error.
    bool numbering = true;
    // The fields of a receipt whose printed text the page would cut.
    std::function<std::vector<NamedField>(const Receipt&)> cutTexts;
    // The book's largest number made of digits only.
    std::optional<qint64> largestInBook;
    // The book's receipt that is not voided and carries the number, told in
    // a few words ("em 20/12/2026 para Fulano"), if there is one.
    std::function<std::optional<QString>(const QString& number)> issuedInBook;
};

// The file of a batch changed on the disk after it was checked: its rows
// are read from it again as its pages are drawn.
class EInputChanged : public Exception
{
public:
    using Exception::Exception;
};

class BatchFile
{
public:
    static constexpr int MaxErrors = 50;

    // Reads the whole text, in UTF-8, and checks every row. With a path,
    // the text is that file's from offset on (after its byte order mark):
    // the rows are then read again from the file as they are needed rather
    // than held, while it stays as it was.
    BatchFile(QByteArray text, RowContext context, const QString& path = {}, qsizetype offset = 0);

    // Throws EInputChanged when the rows are read from a file that is no
    // longer the one checked: after the last of them is read, nothing read
    // from it can be trusted otherwise. Cursors throw it too.
    void CheckUnchanged() const;

    // At most MaxErrors errors and as many warnings, in file order;
    // MoreErrors says some were left out, and how many of each.
    const std::vector<InputError>& Errors() const { return errors_; }
    bool MoreErrors() const { return moreErrors_ > 0 || moreWarnings_ > 0; }
    qint64 ErrorsLeftOut() const { return moreErrors_; }
    qint64 WarningsLeftOut() const { return moreWarnings_; }
    // Whether any of them is more than a warning.
    bool Refused() const { return refusals_ > 0; }

    // How many receipts the file holds.
    int Count() const { return count_; }

    // The receipts of a file without errors, one at a time in file order,
    // from the first-th on (0-based).
    class Cursor
    {
    public:
        bool Next(Receipt& receipt);

    private:
        friend class BatchFile;
        Cursor(const BatchFile& file, int first);
        const BatchFile& file_;
        std::unique_ptr<QFile> input_; // the file read again, if it is
        Csv::Reader reader_;
        qint64 next_;
    };
    Cursor Receipts(int first = 0) const;

    // Each receipt's number, its physical line and whether the batch gives
    // it (the row's numero is empty), in file order: what the book needs,
    // read without converting the rest of the row.
    void ReadNumbers(const std::function<void(const QString& number, int line, bool numbered)>& each) const;

    // The largest number of digits only the file itself gives, if any.
    std::optional<qint64> LargestGiven() const { return largestGiven_; }

private:
    // The row's receipt. An empty number takes *nextNumber (then one more)
    // when given; what is wrong goes to report when given.
    Receipt Convert(const Csv::Record& record, qint64* nextNumber, const std::function<void(InputError)>& report) const;
    void Add(InputError error);
    // What the checks before issuing find in the row's receipt, beyond the
    // columns found did not convert.
    void CheckRow(int line, Receipt receipt, std::vector<InputError>& found) const;
    // The sums of the rows so far, to tell a spreadsheet's total row from a receipt.
    struct Totals
    {
        qint64 all = 0; // of every receipt above
        int rows = 0;
        qint64 sinceTotal = 0; // of those since the last total row
        int rowsSinceTotal = 0;
        bool described = false; // some receipt above carries an address or a reference
    };
    // Whether the row is the spreadsheet's total: a payer "Total" or
    // "Subtotal", or the sum of the rows above without an address or a
    // reference of its own.
    void CheckTotal(int line, const Receipt& receipt, Totals& totals, std::vector<InputError>& found) const;
    // Whether the numbers the batch gives the rows on these lines fit their box.
    void CheckNumbers(const std::vector<int>& numbered);

    // Where every MarkEvery-th row begins, and how many rows before it have
    // no number: a cursor from a row on starts at the mark before it
    // rather than at the top of a big file.
    static constexpr int MarkEvery = 256;
    struct Mark
    {
        qsizetype position = 0;
        int line = 0;
        qint64 unnumbered = 0;
    };
    std::vector<Mark> marks_;
    std::size_t MarkBefore(int row) const;
    // The rows from the mark-th mark on, from the text held or from the
    // file opened again into input.
    Csv::Reader RowsFrom(std::size_t mark, std::unique_ptr<QFile>& input) const;

    // The file read again, where its text begins and what it was when checked.
    QString path_;
    qsizetype offset_ = 0;
    using Stamp = Platform::FileStamp;
    Stamp stamp_;
    static Stamp StampOf(int descriptor) { return Platform::StampOf(descriptor); }

    QByteArray text_;
    RowContext context_;
    QChar separator_;
    QStringList header_;
    std::vector<int> columnOf_; // of each field of the header: a column, or Unnamed or Unknown
    std::vector<int> fieldOf_;  // of each column: its field, or -1 when the file has none
    int count_ = 0;
    qint64 largestNumber_ = 0;
    std::optional<qint64> largestGiven_;
    std::vector<InputError> errors_;
    int refusals_ = 0;
    int warnings_ = 0;
    qint64 moreErrors_ = 0;
    qint64 moreWarnings_ = 0;
};

} // namespace Batch
