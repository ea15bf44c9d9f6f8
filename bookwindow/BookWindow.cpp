// The "Recibos emitidos" window: the book listed, searched, opened, voided and exported.
#include "bookwindow/BookWindow.h"

#include "book/ReceiptModel.h"
#include "conversions/Conversions.h"
#include "dialogs/Dialogs.h"
#include "numbering/Numbering.h"
#include "preview/QRPreview.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Builds the list window around a ReceiptModel and carries out what the user asks of it. The
// search box and the period are turned into a ReceiptFilter for the model, and the summary and
// buttons follow the model's signals. Voiding, exporting and finding repeated numbers go through
// use_, and an Exception thrown there is caught where the call is made. ReadDuplicates fills the
// set of repeated numbers, which the row delegate consults through IsRepeated at painting time.
// After a void, that set and the rows are both read again.
QIcon VoidedIcon()
{
    // Built on the first call, when the QApplication exists, since the theme and the style both
    // need it; later paints reuse the same icon.
    static const QIcon icon = QIcon::fromTheme(QStringLiteral("dialog-cancel"),
                                               QApplication::style()->standardIcon(QStyle::SP_DialogCancelButton));
    return icon;
}

// Voided receipts stay listed, greyed; receipts that share their number
// with another that is not voided are marked, for the user to void one.
class RowMarks : public QStyledItemDelegate
{
public:
    // The table is the parent and so deletes the delegate; setItemDelegate itself takes no
    // ownership. Table() must already return the table here, so the window creates it first.
    explicit RowMarks(const BookWindow* window) : QStyledItemDelegate(window->Table()), window_(window) {}

protected:
    // At most one of the two marks applies to a row, as IsRepeated is false for a voided receipt.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        // The base class fills the option from the model's roles, so the marks come after it and
        // change what it set.
        QStyledItemDelegate::initStyleOption(option, index);
        if (window_->IsRepeated(index.row())) {
            // Black text goes with the fixed light background: under a dark theme the palette's
            // own text could be too pale to read on it.
            option->backgroundBrush = QColor(255, 224, 178);
            option->palette.setColor(QPalette::Text, Qt::black);
            option->font.setBold(true);
        }
        // Struck out and marked, not only greyed: grey alone is easily
        // missed, and is no mark at all for some eyes.
        if (index.data(ReceiptModel::VoidedRole).toBool()) {
            const QColor grey = option->palette.color(QPalette::Disabled, QPalette::Text);
            option->palette.setColor(QPalette::Text, grey);
            // A selected row is drawn with HighlightedText instead of Text, so without this a
            // voided receipt would lose its grey while selected.
            option->palette.setColor(QPalette::HighlightedText,
                                     option->palette.color(QPalette::Disabled, QPalette::HighlightedText));
            option->font.setStrikeOut(true);
            if (index.column() == ReceiptModel::StatusColumn) {
                option->icon = VoidedIcon();
                // The style leaves room for an icon and draws it only when this feature is set;
                // the icon alone would not show.
                option->features |= QStyleOptionViewItem::HasDecoration;
            }
        }
    }

private:
    const BookWindow* window_;
};

// Asks why a receipt is voided, naming the receipt as the list shows it. A
// reason is required: without one the dialog stays, with what was typed.
class VoidReasonDialog : public QInputDialog
{
public:
    // Builds the label piece by piece, leaving out what the receipt lacks. Number 12 from Ana with
    // 15000 centavos reads, under Brazilian settings, "Recibo Nº 12, recebido de Ana, no valor de
    // R$ 150,00."
    VoidReasonDialog(const StoredReceipt& stored, QWidget* parent) : QInputDialog(parent)
    {
        setObjectName(QStringLiteral("VoidReasonDialog"));
        setWindowTitle(Dialogs::Title());
        const Receipt& r = stored.receipt;
        QString what = QStringLiteral("Recibo Nº %1").arg(r.Number);
        if (!r.ReceivedFrom.trimmed().isEmpty())
            what += QStringLiteral(", recebido de %1").arg(r.ReceivedFrom);
        // The count of centavos is preferred, shown in the usual format; without one, the value's
        // text stands as it was written.
        const QString value = r.ValueCentavos ? Conversions::FormatCentavos(*r.ValueCentavos) : r.Value.trimmed();
        if (!value.isEmpty())
            what += QStringLiteral(", no valor de R$ %1").arg(value);
        // Set before the labels are looked for, since the search finds only widgets that exist by
        // then.
        setLabelText(what + QStringLiteral(".\n\nMotivo do cancelamento:"));
        // The receipt's texts are the user's, never markup.
        for (QLabel* label : findChildren<QLabel*>())
            label->setTextFormat(Qt::PlainText);
        setOkButtonText(QStringLiteral("Cancelar recibo"));
        setCancelButtonText(QStringLiteral("Voltar"));
        if (auto* buttons = findChild<QDialogButtonBox*>())
            if (QPushButton* ok = buttons->button(QDialogButtonBox::Ok)) {
                // Disabled by hand at the start: textValueChanged comes only with a change, and
                // the dialog opens with no text.
                ok->setEnabled(false);
                connect(this, &QInputDialog::textValueChanged, ok,
                        [ok](const QString& text) { ok->setEnabled(!text.trimmed().isEmpty()); });
            }
    }

    // Holds the rule for any way of accepting, not just a click on the button. Returning without
    // the base call keeps the dialog open, so an accepted dialog has a reason that is more than
    // spaces.
    void accept() override
    {
        if (textValue().trimmed().isEmpty())
            return;
        QInputDialog::accept();
    }
};

// The parent owns the button, so the constructor can keep the export and close buttons in local
// variables only.
QPushButton* Button(const char* name, const QString& caption, QWidget* parent)
{
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setAutoDefault(false);
    return button;
}

} // namespace

// The order matters: model, table, delegate, then the connections once the controls have their
// first values, so that setting up does not filter the list again and again. The three calls near
// the end fill in what no signal has told yet.
BookWindow::BookWindow(StoreLater read, StoreAccess use, bool readOnly, QWidget* owner)
    : QWidget(owner, Qt::Window), use_(std::move(use)), readOnly_(readOnly)
{
    setObjectName(QStringLiteral("BookWindow"));
    setWindowTitle(QStringLiteral("Recibos emitidos"));
    // Closing destroys the window, so a pointer to it must not be used after that.
    setAttribute(Qt::WA_DeleteOnClose);

    search_ = new QLineEdit(this);
    search_->setObjectName(QStringLiteral("SearchEdit"));
    search_->setPlaceholderText(QStringLiteral("Procurar por número, pagador ou referência"));
    search_->setClearButtonEnabled(true);
    period_ = new QCheckBox(QStringLiteral("Emitidos de"), this);
    period_->setObjectName(QStringLiteral("PeriodCheck"));
    const QDate today = QDate::currentDate();
    // The period offered is the current month so far: on 17 March, from 1 March to 17 March. It
    // counts only once the box is ticked, and the two dates are disabled until then.
    from_ = new QDateEdit(QDate(today.year(), today.month(), 1), this);
    from_->setObjectName(QStringLiteral("FromDate"));
    to_ = new QDateEdit(today, this);
    to_->setObjectName(QStringLiteral("ToDate"));
    for (QDateEdit* date : {from_, to_}) {
        date->setCalendarPopup(true);
        date->setEnabled(false);
    }
    auto* until = new QLabel(QStringLiteral("até"), this);

    model_ = new ReceiptModel(std::move(read), this);
    table_ = new QTableView(this);
    table_->setObjectName(QStringLiteral("ReceiptTable"));
    table_->setModel(model_);
    table_->setItemDelegate(new RowMarks(this));
    table_->setSelectionBehavior(QAbstractItemView::SelectRows);
    table_->setSelectionMode(QAbstractItemView::SingleSelection);
    table_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The indicator first: enabling sorting sorts at once by the column it
    // shows, which would read the book in the number's order for nothing.
    table_->horizontalHeader()->setSortIndicator(ReceiptModel::IssuedColumn, Qt::DescendingOrder);
    table_->setSortingEnabled(true);
    table_->horizontalHeader()->setStretchLastSection(true);
    table_->verticalHeader()->hide();
    table_->setWordWrap(false);
    table_->setColumnWidth(ReceiptModel::NumberColumn, 70);
    table_->setColumnWidth(ReceiptModel::IssuedColumn, 90);
    table_->setColumnWidth(ReceiptModel::PayerColumn, 200);
    table_->setColumnWidth(ReceiptModel::ReferenceColumn, 220);
    table_->setColumnWidth(ReceiptModel::ValueColumn, 100);
    table_->setColumnWidth(ReceiptModel::ReprintsColumn, 90);
    table_->installEventFilter(this);
    search_->installEventFilter(this);

    summary_ = new QLabel(this);
    summary_->setObjectName(QStringLiteral("SummaryLabel"));
    summary_->setTextFormat(Qt::PlainText);
    duplicatesLabel_ = new QLabel(this);
    duplicatesLabel_->setObjectName(QStringLiteral("DuplicatesLabel"));
    // The text carries numbers taken from the book, which are to be shown as written and not read
    // as markup.
    duplicatesLabel_->setTextFormat(Qt::PlainText);
    duplicatesLabel_->setWordWrap(true);
    duplicatesLabel_->hide();

    open_ = Button("OpenButton", QStringLiteral("Abrir"), this);
    void_ = Button("VoidButton", QStringLiteral("Cancelar recibo..."), this);
    QPushButton* exportButton = Button("ExportButton", QStringLiteral("Exportar..."), this);
    QPushButton* close = Button("CloseButton", QStringLiteral("Fechar"), this);

    auto* filters = new QHBoxLayout;
    filters->addWidget(search_, 1);
    filters->addWidget(period_);
    filters->addWidget(from_);
    filters->addWidget(until);
    filters->addWidget(to_);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(summary_, 1);
    buttons->addWidget(open_);
    buttons->addWidget(void_);
    buttons->addWidget(exportButton);
    buttons->addWidget(close);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(duplicatesLabel_);
    layout->addWidget(table_, 1);
    layout->addLayout(buttons);
    resize(820, 480);

    connect(search_, &QLineEdit::textChanged, this, &BookWindow::ApplyFilter);
    // Ticking or clearing the box changes the filter by itself, even when neither date was
    // touched.
    connect(period_, &QCheckBox::toggled, this, [this](bool on) {
        from_->setEnabled(on);
        to_->setEnabled(on);
        ApplyFilter();
    });
    connect(from_, &QDateEdit::dateChanged, this, &BookWindow::ApplyFilter);
    connect(to_, &QDateEdit::dateChanged, this, &BookWindow::ApplyFilter);
    connect(table_, &QAbstractItemView::doubleClicked, this, &BookWindow::OpenSelected);
    connect(open_, &QPushButton::clicked, this, &BookWindow::OpenSelected);
    connect(void_, &QPushButton::clicked, this, &BookWindow::VoidSelected);
    connect(exportButton, &QPushButton::clicked, this, &BookWindow::ExportListed);
    connect(close, &QPushButton::clicked, this, &QWidget::close);
    connect(model_, &ReceiptModel::SummaryChanged, this, &BookWindow::ShowSummary);
    connect(model_, &ReceiptModel::Failed, this, [](const QString& message) { Dialogs::ShowError(message); });
    // A model reset clears the current row without a currentRowChanged, so the buttons would stay
    // enabled for a receipt no longer selected if this were not connected too.
    connect(model_, &QAbstractItemModel::modelReset, this, &BookWindow::UpdateButtons);
    // The selection model is the one setModel created above; after another setModel this
    // connection would have to be made again.
    connect(table_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &BookWindow::UpdateButtons);
    ReadDuplicates();
    ShowSummary();
    UpdateButtons();
    search_->setFocus();
}

BookWindow::~BookWindow() = default;

// Starts from an empty filter each time, so clearing the period's box leaves from and to at their
// defaults instead of keeping the old dates.
void BookWindow::ApplyFilter()
{
    ReceiptFilter filter;
    filter.text = search_->text();
    if (period_->isChecked()) {
        filter.from = from_->date();
        filter.to = to_->date();
    }
    model_->SetFilter(filter);
}

void BookWindow::Reload()
{
    ReadDuplicates();
    model_->Reload();
}

// Reads into a local list and changes the set afterwards, because use_ may let the window's events
// run while it waits: a paint in between still finds the old set whole. When reading fails the
// list stays empty, and both the marks and the label go away.
void BookWindow::ReadDuplicates()
{
    std::vector<DuplicateNumber> duplicates;
    try {
        use_([&](ReceiptStore& store) { duplicates = store.Duplicates(); });
    } catch (const Exception&) {
        // The list itself says what is wrong with the book.
    }
    // The set holds Numbering::Key of each number, and IsRepeated must look up by the same key or
    // the rows would not match.
    repeatedKeys_.clear();
    for (const DuplicateNumber& duplicate : duplicates)
        repeatedKeys_.insert(Numbering::Key(duplicate.number));
    duplicatesLabel_->setText(DuplicatesText(duplicates));
    duplicatesLabel_->setVisible(!duplicates.empty());
    // The marks are not part of the model's data, so no signal of the model would repaint the rows
    // when only the set has changed.
    table_->viewport()->update();
}

// The row is checked before At is called, as an invalid index gives row -1. A voided receipt is
// not marked even if its number is in the set, since nothing remains to be done about it.
bool BookWindow::IsRepeated(int row) const
{
    if (repeatedKeys_.isEmpty() || row < 0 || row >= model_->rowCount())
        return false;
    const StoredReceipt& receipt = model_->At(row);
    return !receipt.voidedAt.isValid() && repeatedKeys_.contains(Numbering::Key(receipt.receipt.Number));
}

// Goes by the table's current row and gives null when there is none. The pointer leads into the
// model, so take what you need from it before anything that may read the rows again.
const StoredReceipt* BookWindow::Selected() const
{
    const QModelIndex current = table_->currentIndex();
    if (!current.isValid() || current.row() >= model_->rowCount())
        return nullptr;
    return &model_->At(current.row());
}

void BookWindow::ShowSummary()
{
    summary_->setText(model_->SummaryText());
}

// Opening needs only a selected receipt, voided or not; voiding also needs one not yet voided and
// a book that can be written.
void BookWindow::UpdateButtons()
{
    const StoredReceipt* selected = Selected();
    open_->setEnabled(selected);
    void_->setEnabled(selected && !selected->voidedAt.isValid() && !readOnly_);
}

void BookWindow::OpenSelected()
{
    // The signal passes a reference into the model: a slot that keeps the receipt must copy it.
    if (const StoredReceipt* selected = Selected())
        emit Opened(*selected);
}

void BookWindow::VoidSelected()
{
    const StoredReceipt* selected = Selected();
    if (!selected || selected->voidedAt.isValid())
        return;
    // Copied before the dialog runs, because its event loop may let the list be read again and
    // leave the pointer dangling.
    const qint64 id = selected->id;
    VoidReasonDialog ask(*selected, this);
    if (ask.exec() != QDialog::Accepted)
        return;
    const QString reason = ask.textValue().trimmed();
    try {
        use_([&](ReceiptStore& store) {
            // Nothing is written into a damaged book (read through once per book).
            store.CheckIntact();
            store.Void(id, reason);
        });
    } catch (const Exception& error) {
        Dialogs::ShowError(error.Message());
        return;
    }
    // Taken before Reload, which may drop the current row. The same place is then selected again,
    // or the last row if the list got shorter: row 7 of a list now holding 5 gives row 4, and an
    // empty list gives -1, which selects nothing.
    const int row = table_->currentIndex().row();
    Reload();
    table_->selectRow(qMin(row, model_->rowCount() - 1));
}

void BookWindow::ExportListed()
{
    // The filter and order come from the model, not from the controls, so the file follows what
    // the table lists.
    ExportReceipts(this, use_, model_->Filter(), model_->Order());
}

// Returning true keeps the key from the widget; whatever is not handled here goes on as usual. The
// type is checked before the cast to QKeyEvent.
bool BookWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    const auto* press = static_cast<QKeyEvent*>(event);
    const int key = press->key();
    // Return and the keypad's Enter both open the receipt, and are consumed even when no row is
    // selected.
    if (watched == table_ && (key == Qt::Key_Return || key == Qt::Key_Enter)) {
        OpenSelected();
        return true;
    }
    // Down from the search goes on into what it found, as in a search box
    // with a list of results.
    if (watched == search_ && key == Qt::Key_Down && press->modifiers() == Qt::NoModifier && model_->rowCount() > 0) {
        table_->setFocus(Qt::TabFocusReason);
        // A row that is already current is kept, so going back and forth between search and table
        // does not lose the place.
        if (!table_->currentIndex().isValid())
            table_->selectRow(0);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Gets only the keys that the focused child left unhandled, as Qt passes those up to the parent.
void BookWindow::keyPressEvent(QKeyEvent* event)
{
    // Esc closes the list, as it closes a dialog.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Names at most ten numbers and counts the rest: with 12 repeated numbers, ten are listed,
// followed by "e mais 2". Singular or plural goes by how many numbers repeat, not by how many
// receipts carry them.
QString DuplicatesText(const std::vector<DuplicateNumber>& duplicates)
{
    if (duplicates.empty())
        return {};
    // A long list is told by its beginning.
    constexpr std::size_t Shown = 10;
    QStringList numbers;
    for (std::size_t i = 0; i < duplicates.size() && i < Shown; ++i)
        numbers << QStringLiteral("Nº %1 (%2 recibos)").arg(duplicates[i].number).arg(duplicates[i].count);
    if (duplicates.size() > Shown)
        numbers << QStringLiteral("e mais %1").arg(duplicates.size() - Shown);
    const bool one = duplicates.size() == 1;
    // One arg call with all three texts replaces the markers in a single pass, so a "%1" inside a
    // receipt's number is left as it is.
    return QStringLiteral("O livro de recibos tem %1 %2, de uma versão anterior do programa: %3. Cancele em "
                          "\"Recibos emitidos\" os recibos a mais de cada número; nada foi renumerado nem apagado.")
        .arg(QString::number(duplicates.size()),
             one ? QStringLiteral("número repetido") : QStringLiteral("números repetidos"),
             numbers.join(QStringLiteral(", ")));
}

namespace {

QString ChooseExportFile(QWidget* parent)
{
    QFileDialog dialog(parent, QStringLiteral("Exportar recibos"));
    dialog.setObjectName(QStringLiteral("ExportCsvDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QStringLiteral("CSV (*.csv)"));
    dialog.setDefaultSuffix(QStringLiteral("csv"));
    // In the folder the program last saved to or opened from, as every file it offers.
    dialog.setDirectory(TQRPreview::LastFolder());
    // Chosen after the directory, so that the suggested name refers to that folder.
    dialog.selectFile(QStringLiteral("recibos.csv"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
}

} // namespace

void ExportReceipts(QWidget* parent, const StoreAccess& store, const ReceiptFilter& filter, const ReceiptOrder& order)
{
    // The dialog gone before the file is written: on Windows its view of
    // the folder may still have the new file open, and its rename into
    // place is then refused.
    const QString path = ChooseExportFile(parent);
    // An empty path means that the user gave up, which needs no message.
    if (path.isEmpty())
        return;
    qint64 count = 0;
    try {
        store([&](ReceiptStore& book) { count = book.ExportCsv(path, filter, order); });
    } catch (const Exception& error) {
        Dialogs::ShowError(error.Message());
        return;
    }
    // Remembered only after a successful export; a failed one leaves the last folder as it was.
    TQRPreview::RememberFolder(path);
    Dialogs::ShowMessage(
        QStringLiteral("%1 %2 em %3.")
            .arg(QLocale::system().toString(count),
                 count == 1 ? QStringLiteral("recibo exportado") : QStringLiteral("recibos exportados"),
                 QDir::toNativeSeparators(path)));
}
