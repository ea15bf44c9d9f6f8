// The book's receipts as a table for a list, fetched a batch at a time.
#include "book/ReceiptModel.h"

#include "conversions/Conversions.h"

#include <QLocale>

#include <memory>

namespace {

// As the value field shows an amount, under the regional settings.
QString Amount(qint64 centavos)
{
    return Conversions::FormatCentavos(centavos);
}

} // namespace

// Makes a StoreLater that does not wait: the job runs in the caller's thread and done is called
// before the call returns. Code that starts a read must therefore have its state set first. The
// QObject is not used, since nothing can outlive the call.
StoreLater AtOnce(StoreAccess access)
{
    return [access = std::move(access)](QObject*, const std::function<void(ReceiptStore&)>& job,
                                        const std::function<void(const QString&)>& done) {
        try {
            access(job);
        } catch (const EBookError& error) {
            // Only EBookError becomes a failure text; other exceptions pass to the caller.
            done(error.Message());
            return;
        }
        // Outside the try, so an EBookError thrown by done itself is not caught and done called a
        // second time. The empty text means success.
        done({});
    };
}

// With a reader such as AtOnce the rows are in place when the constructor returns, and the signals
// sent meanwhile have no listener yet.
ReceiptModel::ReceiptModel(StoreLater rows, QObject* parent) : QAbstractTableModel(parent), read_(std::move(rows))
{
    Reload();
}

// Reads again even when the filter is the same, unlike sort.
void ReceiptModel::SetFilter(const ReceiptFilter& filter)
{
    filter_ = filter;
    Reload();
}

// While reading or counting, summary_ does not describe the list being read, so those two states
// are answered before its numbers are used.
QString ReceiptModel::SummaryText() const
{
    const QLocale locale = QLocale::system();
    if (reading_)
        return QStringLiteral("Lendo os recibos do livro...");
    if (counting_)
        return QStringLiteral("Contando os recibos...");
    QString text = locale.toString(summary_.count) +
                   (summary_.count == 1 ? QStringLiteral(" recibo") : QStringLiteral(" recibos"));
    if (summary_.voided > 0)
        text += QStringLiteral(" (%1 %2)")
                    .arg(locale.toString(summary_.voided),
                         summary_.voided == 1 ? QStringLiteral("cancelado") : QStringLiteral("cancelados"));
    return text + QStringLiteral(", total R$ ") + Amount(summary_.totalCentavos);
}

// Starts the list over from its first batch. The old rows stay on show until the answer comes, and
// reading_ keeps fetchMore from adding to them. With a reader that answers at once, reading_ is
// already false when read_ returns, and the summary is not announced again.
void ReceiptModel::Reload()
{
    // Makes every answer still on its way stale: if reading 4 is out and the filter changes, this
    // becomes 5, and 4's answer is dropped when it comes. The flags below can be cleared at once
    // because a stale answer returns before touching them.
    const int generation = ++generation_;
    reading_ = true;
    fetching_ = false;
    counting_ = false;
    struct Read
    {
        std::vector<StoredReceipt> rows;
        ReceiptSummary summary;
        bool exhausted = false;
        bool counting = false;
    };
    // Shared by the job, which fills it, and the answer, which empties it. The job takes copies of
    // the filter and order and never the model, so it may run while the model changes.
    const auto read = std::make_shared<Read>();
    read_(
        this,
        [read, filter = filter_, order = order_](ReceiptStore& store) {
            read->rows = store.List(filter, order, 0, Batch);
            // A first batch that is not full is the whole list: counting it
            // needs no second pass over the book.
            if (read->rows.size() < std::size_t(Batch)) {
                read->exhausted = true;
                // Voided receipts count but add nothing to the total: values of 100 and 250
                // centavos and a voided 500 give count 3, voided 1, total 350. A receipt without a
                // value in centavos is counted too and adds nothing.
                read->summary = {qint64(read->rows.size()), 0, 0};
                for (const StoredReceipt& row : read->rows) {
                    if (row.voidedAt.isValid())
                        ++read->summary.voided;
                    else if (row.receipt.ValueCentavos)
                        read->summary.totalCentavos += *row.receipt.ValueCentavos;
                }
            } else if (store.SummarizesAtOnce(filter)) {
                read->summary = store.Summarize(filter);
            } else {
                // Counting a big book reads all of it: the rows are shown
                // first, the count and total once known.
                read->counting = true;
            }
        },
        [this, generation, read](const QString& failure) {
            // Read again meanwhile: that reading's rows are the list's.
            if (generation != generation_)
                return;
            reading_ = false;
            beginResetModel();
            if (!failure.isEmpty()) {
                // The old rows may belong to another filter or order, so they go rather than stand
                // for the one that failed. failed_ then stops fetchMore until a Reload succeeds.
                rows_.clear();
                summary_ = {};
                exhausted_ = false;
                failed_ = true;
                endResetModel();
                emit SummaryChanged();
                emit Failed(failure);
                return;
            }
            rows_ = std::move(read->rows);
            summary_ = read->summary;
            exhausted_ = read->exhausted;
            counting_ = read->counting;
            // Everything canFetchMore and rowCount look at is set before endResetModel, because
            // views ask them from its signal.
            failed_ = false;
            endResetModel();
            emit SummaryChanged();
            // Queued, so the view can take in the rows before the count begins. The generation
            // goes along because a Reload may come before the call is delivered.
            if (counting_)
                QMetaObject::invokeMethod(
                    this, [this, generation] { Count(generation); }, Qt::QueuedConnection);
        });
    // Rows on their way are told where the count goes.
    if (reading_ && generation == generation_)
        emit SummaryChanged();
}

// For failures after the first batch: unlike a failed Reload, the rows already shown stay. failed_
// keeps the view from asking for the same batch over and over.
void ReceiptModel::Fail(const QString& message)
{
    failed_ = true;
    emit SummaryChanged();
    emit Failed(message);
}

void ReceiptModel::Count(int generation)
{
    // The list read again meanwhile: its own count is on its way.
    if (generation != generation_ || !counting_)
        return;
    // The count goes through later_ where one is set, else through read_. The answer checks the
    // generation again, since a Reload may have come while the store was counting.
    const auto summary = std::make_shared<ReceiptSummary>();
    (later_ ? later_ : read_)(
        this, [summary, filter = filter_](ReceiptStore& store) { *summary = store.Summarize(filter); },
        [this, generation, summary](const QString& failure) {
            if (generation != generation_ || !counting_)
                return;
            counting_ = false;
            if (!failure.isEmpty()) {
                Fail(failure);
                return;
            }
            summary_ = *summary;
            emit SummaryChanged();
        });
}

// A table has no children: under a valid parent there are no rows, as item views expect.
int ReceiptModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(rows_.size());
}

int ReceiptModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ReceiptModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const StoredReceipt& row = At(index.row());
    const Receipt& r = row.receipt;
    const bool voided = row.voidedAt.isValid();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case NumberColumn: return r.Number;
        // The day is that of the local time zone: a receipt issued at 01:00 UTC on 2 March shows 1
        // March three hours to the west.
        case IssuedColumn: return QLocale::system().toString(r.IssuedAt.toLocalTime().date(), QLocale::ShortFormat);
        case PayerColumn: return r.ReceivedFrom;
        // A line break would not fit the one-line cell. replace changes the string it is called
        // on, hence the copy.
        case ReferenceColumn: return QString(r.Reference).replace(u'\n', u' ');
        case ValueColumn: return r.ValueCentavos ? Amount(*r.ValueCentavos) : r.Value;
        case ReprintsColumn: return row.reprints;
        case StatusColumn: return voided ? QStringLiteral("Cancelado") : QStringLiteral("Emitido");
        }
        return {};
    // Both values go in with one arg call, so a "%1" typed in the reason is not taken for a place
    // to fill. Escaping comes before the text is put in the paragraph, whose own tags must stay
    // markup.
    case Qt::ToolTipRole:
        // A tip that looks like markup is shown as markup: the reason is the
        // user's text, so it goes as rich text that shows it as typed.
        if (voided)
            return QStringLiteral("<p style=\"white-space:pre-wrap\">%1</p>")
                .arg(QStringLiteral("Cancelado em %1: %2")
                         .arg(QLocale::system().toString(row.voidedAt.toLocalTime(), QLocale::ShortFormat),
                              row.voidReason)
                         .toHtmlEscaped());
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == ValueColumn || index.column() == ReprintsColumn)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case VoidedRole: return voided;
    }
    return {};
}

QVariant ReceiptModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    // The base class answers the rest, such as the row numbers of a vertical header.
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return QAbstractTableModel::headerData(section, orientation, role);
    switch (section) {
    case NumberColumn: return QStringLiteral("Nº");
    case IssuedColumn: return QStringLiteral("Emitido em");
    case PayerColumn: return QStringLiteral("Recebido de");
    case ReferenceColumn: return QStringLiteral("Referente");
    case ValueColumn: return QStringLiteral("Valor");
    case ReprintsColumn: return QStringLiteral("2ª vias");
    case StatusColumn: return QStringLiteral("Situação");
    }
    return {};
}

void ReceiptModel::sort(int column, Qt::SortOrder order)
{
    // Indexed by column, so it must follow the order of the columns. A column added without its
    // key here would silently sort by the key whose value is zero.
    static constexpr ReceiptOrder::Key Keys[ColumnCount] = {
        ReceiptOrder::Number, ReceiptOrder::IssuedAt, ReceiptOrder::Payer, ReceiptOrder::Reference,
        ReceiptOrder::Value,  ReceiptOrder::Reprints, ReceiptOrder::Status};
    // A header whose sort mark is cleared asks for column -1: the present order stays, and Keys is
    // not read out of bounds.
    if (column < 0 || column >= ColumnCount)
        return;
    const ReceiptOrder asked{Keys[column], order == Qt::DescendingOrder};
    // The view asks again for the order it already shows when sorting is
    // turned on; the rows are read once.
    if (asked.key == order_.key && asked.descending == order_.descending)
        return;
    order_ = asked;
    // The store does the sorting, since only part of the list may be loaded here.
    Reload();
}

// While counting, the total is not known yet, so a list whose last batch was full may go on. Once
// it is known, the rows loaded are compared with it: 450 of 450 stops without another read.
bool ReceiptModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !failed_ && !exhausted_ && !reading_ && !fetching_ &&
           (counting_ || qint64(rows_.size()) < summary_.count);
}

void ReceiptModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    // One batch at a time: the offset is the number of rows loaded, and a second request before
    // the answer would bring the same rows twice.
    fetching_ = true;
    const int generation = generation_;
    const auto more = std::make_shared<std::vector<StoredReceipt>>();
    read_(
        this,
        [more, filter = filter_, order = order_, offset = qint64(rows_.size())](ReceiptStore& store) {
            *more = store.List(filter, order, offset, Batch);
        },
        [this, generation, more](const QString& failure) {
            // Returns before fetching_ is cleared: by now the flag may belong to a fetch of the
            // newer list.
            if (generation != generation_)
                return;
            fetching_ = false;
            if (!failure.isEmpty()) {
                Fail(failure);
                return;
            }
            // Also keeps an impossible range from beginInsertRows: with 100 rows loaded and none
            // new it would be 100 to 99.
            if (more->empty()) {
                // The book shrank under us (another program): stop asking.
                exhausted_ = true;
                return;
            }
            exhausted_ = more->size() < std::size_t(Batch);
            const int first = rowCount();
            // The last row is inclusive: 100 rows loaded and 50 new ones give 100 to 149. rows_
            // may change only between the begin and end calls.
            beginInsertRows({}, first, first + int(more->size()) - 1);
            rows_.insert(rows_.end(), std::make_move_iterator(more->begin()), std::make_move_iterator(more->end()));
            endInsertRows();
        });
}
