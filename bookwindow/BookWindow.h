// The "Recibos emitidos" window: the book listed, searched, opened, voided and exported.
#pragma once

#include "book/ReceiptModel.h"
#include "book/ReceiptStore.h"

#include <QSet>
#include <QWidget>

class QCheckBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class ReceiptModel;

// "Recibos emitidos": the book's receipts in a table, found by a search and
// a period, opened for a 2ª via, voided, exported. Deletes nothing.
class BookWindow : public QWidget
{
    Q_OBJECT

public:
    // read reaches the book for the list's rows, which the view asks for
    // as it paints: their answer comes when the book gives it, the window
    // going on meanwhile. use reaches it for what the
    // user asks (void, export, the repeated numbers), and may let the
    // window's events go on while it waits. A read-only book voids nothing.
    BookWindow(StoreLater read, StoreAccess use, bool readOnly, QWidget* owner);
    ~BookWindow() override;

    ReceiptModel* Model() const { return model_; }
    QTableView* Table() const { return table_; }
    // Above the table while the book holds repeated numbers: which, and
    // what to do; hidden otherwise.
    QLabel* DuplicatesLabel() const { return duplicatesLabel_; }
    // The row carries a number that another receipt not voided carries too.
    bool IsRepeated(int row) const;

    // The selected receipt put back into the form.
    void OpenSelected();
    // Asks for a reason and voids the selected receipt.
    void VoidSelected();
    // Writes the listed receipts as CSV, asking where.
    void ExportListed();

    // Reads the book again, as after a receipt was recorded elsewhere.
    void Reload();

signals:
    void Opened(const StoredReceipt& receipt);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyFilter();
    const StoredReceipt* Selected() const;
    void ShowSummary();
    void UpdateButtons();
    void ReadDuplicates();

    StoreAccess use_;
    bool readOnly_ = false;
    ReceiptModel* model_ = nullptr;
    QLineEdit* search_ = nullptr;
    QCheckBox* period_ = nullptr;
    QDateEdit* from_ = nullptr;
    QDateEdit* to_ = nullptr;
    QTableView* table_ = nullptr;
    QLabel* summary_ = nullptr;
    QLabel* duplicatesLabel_ = nullptr;
    QSet<QString> repeatedKeys_;
    QPushButton* open_ = nullptr;
    QPushButton* void_ = nullptr;
};

// What the user is told of a book's repeated numbers: which numbers, how
// many receipts each, and to void the extra ones; empty when there are none.
QString DuplicatesText(const std::vector<DuplicateNumber>& duplicates);

// Asks for a CSV file and exports the filtered receipts there; failures are
// shown in the error box.
void ExportReceipts(QWidget* parent, const StoreAccess& store, const ReceiptFilter& filter, const ReceiptOrder& order);
