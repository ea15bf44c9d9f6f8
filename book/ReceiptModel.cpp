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

ReceiptModel::ReceiptModel(StoreAccess store, QObject* parent) : QAbstractTableModel(parent), store_(std::move(store))
{
    Reload();
}

void ReceiptModel::SetFilter(const ReceiptFilter& filter)
{
    filter_ = filter;
    Reload();
}

QString ReceiptModel::SummaryText() const
{
    const QLocale locale = QLocale::system();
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

void ReceiptModel::Reload()
{
    beginResetModel();
    rows_.clear();
    failed_ = false;
    exhausted_ = false;
    counting_ = false;
    const int generation = ++generation_;
    try {
        store_([&](ReceiptStore& store) {
            rows_ = store.List(filter_, order_, 0, Batch);
            // A first batch that is not full is the whole list: counting it
            // needs no second pass over the book.
            if (rows_.size() < std::size_t(Batch)) {
                exhausted_ = true;
                summary_ = {qint64(rows_.size()), 0, 0};
                for (const StoredReceipt& row : rows_) {
                    if (row.voidedAt.isValid())
                        ++summary_.voided;
                    else if (row.receipt.ValueCentavos)
                        summary_.totalCentavos += *row.receipt.ValueCentavos;
                }
            } else if (store.SummarizesAtOnce(filter_)) {
                summary_ = store.Summarize(filter_);
            } else {
                // Counting a big book reads all of it: the rows are shown first,
                // the count and total once known.
                summary_ = {};
                counting_ = true;
                QMetaObject::invokeMethod(
                    this, [this, generation] { Count(generation); }, Qt::QueuedConnection);
            }
        });
    } catch (const EBookError& error) {
        summary_ = {};
        failed_ = true;
        endResetModel();
        emit SummaryChanged();
        emit Failed(error.Message());
        return;
    }
    endResetModel();
    emit SummaryChanged();
}

void ReceiptModel::Count(int generation)
{
    // The list read again meanwhile: its own count is on its way.
    if (generation != generation_ || !counting_)
        return;
    if (later_) {
        const auto summary = std::make_shared<ReceiptSummary>();
        later_(
            this, [summary, filter = filter_](ReceiptStore& store) { *summary = store.Summarize(filter); },
            [this, generation, summary](const QString& failure) {
                if (generation != generation_ || !counting_)
                    return;
                counting_ = false;
                if (!failure.isEmpty()) {
                    failed_ = true;
                    emit SummaryChanged();
                    emit Failed(failure);
                    return;
                }
                summary_ = *summary;
                emit SummaryChanged();
            });
        return;
    }
    try {
        store_([&](ReceiptStore& store) { summary_ = store.Summarize(filter_); });
    } catch (const EBookError& error) {
        counting_ = false;
        failed_ = true;
        emit SummaryChanged();
        emit Failed(error.Message());
        return;
    }
    counting_ = false;
    emit SummaryChanged();
}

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
        case IssuedColumn: return QLocale::system().toString(r.IssuedAt.toLocalTime().date(), QLocale::ShortFormat);
        case PayerColumn: return r.ReceivedFrom;
        case ReferenceColumn: return QString(r.Reference).replace(u'\n', u' ');
        case ValueColumn: return r.ValueCentavos ? Amount(*r.ValueCentavos) : r.Value;
        case ReprintsColumn: return row.reprints;
        case StatusColumn: return voided ? QStringLiteral("Cancelado") : QStringLiteral("Emitido");
        }
        return {};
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
    static constexpr ReceiptOrder::Key Keys[ColumnCount] = {
        ReceiptOrder::Number, ReceiptOrder::IssuedAt, ReceiptOrder::Payer, ReceiptOrder::Reference,
        ReceiptOrder::Value,  ReceiptOrder::Reprints, ReceiptOrder::Status};
    if (column < 0 || column >= ColumnCount)
        return;
    const ReceiptOrder asked{Keys[column], order == Qt::DescendingOrder};
    // The view asks again for the order it already shows when sorting is
    // turned on; the rows are read once.
    if (asked.key == order_.key && asked.descending == order_.descending)
        return;
    order_ = asked;
    Reload();
}

bool ReceiptModel::canFetchMore(const QModelIndex& parent) const
{
    return !parent.isValid() && !failed_ && !exhausted_ && (counting_ || qint64(rows_.size()) < summary_.count);
}

void ReceiptModel::fetchMore(const QModelIndex& parent)
{
    if (!canFetchMore(parent))
        return;
    std::vector<StoredReceipt> more;
    try {
        store_([&](ReceiptStore& store) { more = store.List(filter_, order_, qint64(rows_.size()), Batch); });
    } catch (const EBookError& error) {
        failed_ = true;
        emit Failed(error.Message());
        return;
    }
    if (more.empty()) {
        // The book shrank under us (another program): stop asking.
        exhausted_ = true;
        return;
    }
    exhausted_ = more.size() < std::size_t(Batch);
    const int first = rowCount();
    beginInsertRows({}, first, first + int(more.size()) - 1);
    rows_.insert(rows_.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    endInsertRows();
}
