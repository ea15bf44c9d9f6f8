// The book's receipts as a table for a list: filtered, sorted, fetched as the view scrolls.
#pragma once

#include "book/ReceiptStore.h"

#include <QAbstractTableModel>

#include <functional>
#include <vector>

// How a window reaches the book: job runs with the store on the thread that
// owns it, and the call returns once it has, throwing what job threw.
using StoreAccess = std::function<void(const std::function<void(ReceiptStore& store)>& job)>;
// The same without waiting: job runs on the store's thread, then done on
// context's thread (with the failure's message, empty when none), unless
// context is gone by then. done may run before the call returns, when the
// store answered at once.
using StoreLater = std::function<void(QObject* context, std::function<void(ReceiptStore& store)> job,
                                      std::function<void(const QString& failure)> done)>;

// A store reached by a call that returns once it has answered, as one
// reached later whose answer always comes at once.
StoreLater AtOnce(StoreAccess access);

// The book's receipts for a list: filtered and sorted by the store, fetched
// a batch at a time as the view scrolls, with their count and total.
// Errors of the store are not thrown through the view: Failed says them.
// Rows the store does not answer at once are put in when they come, the
// rows shown before staying until then: a book that stops answering holds
// the list, never the window.
class ReceiptModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column {
        NumberColumn,
        IssuedColumn,
        PayerColumn,
        ReferenceColumn,
        ValueColumn,
        ReprintsColumn,
        StatusColumn,
        ColumnCount
    };
    // True for a voided receipt.
    static constexpr int VoidedRole = Qt::UserRole + 1;
    static constexpr int Batch = 256;

    explicit ReceiptModel(StoreLater rows, QObject* parent = nullptr);
    // How a big list's count and total are read after its first rows
    // without the view waiting for them; without it, they are read as the
    // rows are.
    void SetCounter(StoreLater later) { later_ = std::move(later); }

    ReceiptFilter Filter() const { return filter_; }
    void SetFilter(const ReceiptFilter& filter);
    ReceiptOrder Order() const { return order_; }
    ReceiptSummary Summary() const { return summary_; }
    // "12 recibos (1 cancelado), total R$ 18.000,00", in the regional number
    // format; the voided ones are named only when there are any. A big list
    // is counted after its first rows are shown ("Contando os recibos...");
    // rows on their way are told ("Lendo os recibos do livro...").
    QString SummaryText() const;
    // Rows asked for have not come yet.
    bool Reading() const { return reading_ || fetching_; }

    // Reads the list again from the store.
    void Reload();

    const StoredReceipt& At(int row) const { return rows_.at(static_cast<std::size_t>(row)); }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    bool canFetchMore(const QModelIndex& parent) const override;
    void fetchMore(const QModelIndex& parent) override;

signals:
    void Failed(const QString& message);
    void SummaryChanged();

private:
    StoreLater read_;
    StoreLater later_;
    ReceiptFilter filter_;
    ReceiptOrder order_;
    ReceiptSummary summary_;
    std::vector<StoredReceipt> rows_;
    bool failed_ = false;
    // Every row of the list is read.
    bool exhausted_ = false;
    // The count and total are read after the first rows; generation_ tells
    // which reading of the list they are for.
    bool counting_ = false;
    int generation_ = 0;
    // The list being read again (its first rows), or its next rows.
    bool reading_ = false;
    bool fetching_ = false;

    void Count(int generation);
    void Fail(const QString& message);
};
