// The window and the receipt book: the menu, the lazy opening of the book,
// "Novo recibo", completion from earlier receipts and the CPF/CNPJ mark.
#include "entry/Unit1.h"

#include "bookchoice/BookChoice.h"
#include "bookchoice/BookDialog.h"
#include "bookwindow/BookWindow.h"
#include "conversions/Conversions.h"
#include "dialogs/Dialogs.h"
#include "entry/Completion.h"
#include "keyring/Keyring.h"
#include "preview/QRPreview.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "taxid/TaxId.h"
#include "toolkit/Application.h"

#include <QAbstractItemView>
#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QThreadPool>
#include <QTimer>

namespace {

// A field's control, by the name the fields' table gives it: an edit or a memo.
template <class Do> void WithControl(const TForm1& form, const ReceiptField& field, Do&& what)
{
    // The controls are the scroll box's own children: the report's labels
    // and the menus are never looked through.
    const QWidget* content = form.ScrollBox1->Content();
    const QString name = QString::fromLatin1(field.control);
    if (auto* edit = content->findChild<TLabeledEdit*>(name, Qt::FindDirectChildrenOnly))
        what(*edit);
    else if (auto* memo = content->findChild<TMemo*>(name, Qt::FindDirectChildrenOnly))
        what(*memo);
}

// The fields completed from the book: each one's edit and the column it is kept in.
struct CompletedField
{
    TLabeledEdit* edit;
    QString column;
};

std::vector<CompletedField> CompletedFields(const TForm1& form)
{
    std::vector<CompletedField> completed;
    for (const ReceiptField& field : ReceiptFields)
        if (field.completed)
            completed.push_back({form.ScrollBox1->Content()->findChild<TLabeledEdit*>(
                                     QString::fromLatin1(field.control), Qt::FindDirectChildrenOnly),
                                 QString::fromLatin1(field.bookColumn)});
    return completed;
}

} // namespace

void TForm1::CreateMenu()
{
    MenuBar1 = new QMenuBar(this);
    MenuBar1->setObjectName(QStringLiteral("MenuBar1"));
    QMenu* file = MenuBar1->addMenu(QStringLiteral("&Arquivo"));
    file->setObjectName(QStringLiteral("FileMenu"));
    QMenu* help = MenuBar1->addMenu(QStringLiteral("A&juda"));
    help->setObjectName(QStringLiteral("HelpMenu"));

    const auto add = [this](QMenu* menu, const char* name, const QString& caption, const QKeySequence& key,
                            void (TForm1::*handler)()) {
        QAction* action = menu->addAction(caption);
        action->setObjectName(QString::fromLatin1(name));
        action->setShortcut(key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        connect(action, &QAction::triggered, this,
                [this, handler] { TApplication::Dispatch([&] { (this->*handler)(); }); });
        return action;
    };
    NewReceiptAction =
        add(file, "NewReceiptAction", QStringLiteral("&Novo recibo"), QKeySequence::New, &TForm1::NewReceipt);
    OpenReceiptAction = add(file, "OpenReceiptAction", QStringLiteral("&Abrir recibo..."), QKeySequence::Open,
                            &TForm1::OpenReceiptFile);
    SaveReceiptAction = add(file, "SaveReceiptAction", QStringLiteral("&Salvar recibo..."), QKeySequence::Save,
                            &TForm1::SaveReceiptFile);
    file->addSeparator();
    PrintAction =
        add(file, "PrintAction", QStringLiteral("&Imprimir..."), QKeySequence::Print, &TForm1::SpeedButton1Click);
    IssuedReceiptsAction = add(file, "IssuedReceiptsAction", QStringLiteral("Recibos &emitidos..."),
                               QKeySequence(Qt::CTRL | Qt::Key_L), &TForm1::ShowIssuedReceipts);
    ExportReceiptsAction =
        add(file, "ExportReceiptsAction", QStringLiteral("E&xportar recibos..."), {}, &TForm1::ExportAllReceipts);
    BookAction = add(file, "BookAction", QStringLiteral("&Livro de recibos..."), {}, &TForm1::ChooseBook);
    file->addSeparator();
    QuitAction = add(file, "QuitAction", QStringLiteral("Sai&r"), QKeySequence(Qt::CTRL | Qt::Key_Q), nullptr);
    disconnect(QuitAction, &QAction::triggered, this, nullptr);
    connect(QuitAction, &QAction::triggered, this, &QWidget::close);
    AboutAction = add(help, "AboutAction", QStringLiteral("&Sobre o Recibo"), {}, &TForm1::ShowAbout);
    // The button takes no focus, and shows no key of its own: its tip names
    // the menu's.
    SpeedButton1->setToolTip(
        QStringLiteral("Imprimir... (%1)").arg(PrintAction->shortcut().toString(QKeySequence::NativeText)));

    // The menu bar sits above the designed client area, which keeps its
    // size and every control in its place.
    const int menuHeight = MenuBar1->sizeHint().height();
    MenuBar1->setGeometry(0, 0, ScrollBox1->width(), menuHeight);
    ScrollBox1->move(0, menuHeight);
    SetClientSize(ScrollBox1->width(), ScrollBox1->height() + menuHeight);
}

void TForm1::CreateCompleters()
{
    // Made once the window is on the screen (or when first asked for): they
    // offer nothing before the book is read, and building six of them is a
    // good part of what the window costs before its first paint.
    if (!completers_.empty())
        return;
    for (const CompletedField& field : CompletedFields(*this)) {
        TLabeledEdit* edit = field.edit;
        auto* completer = new FoldingCompleter(edit);
        completer->setObjectName(edit->objectName() + QStringLiteral("Completer"));
        edit->setCompleter(completer);
        completers_.emplace_back(edit, completer);
    }
    // A known payer chosen from the list brings the address of that payer's
    // latest receipt into an empty address field.
    connect(CompleterOf(LabeledEdit3), qOverload<const QString&>(&QCompleter::activated), this,
            [this](const QString& payer) {
                if (!LabeledEdit4->Text().isEmpty() || !book_)
                    return;
                try {
                    LabeledEdit4->SetText(book_->LastAddressOf(payer));
                } catch (const EBookError&) {
                    // Completion is a help; a book that cannot be read just offers none.
                }
            });
}

void TForm1::WatchTaxId()
{
    taxIdPalette_ = LabeledEdit8->palette();
    connect(LabeledEdit8, &QLineEdit::textEdited, this, [this] {
        LabeledEdit8->setPalette(taxIdPalette_);
        LabeledEdit8->setToolTip({});
    });
}

FoldingCompleter* TForm1::CompleterOf(const TLabeledEdit* edit) const
{
    // Asking for a completer makes them all; they change nothing visible.
    const_cast<TForm1*>(this)->CreateCompleters();
    for (const auto& [field, completer] : completers_)
        if (field == edit)
            return completer;
    return nullptr;
}

bool TForm1::event(QEvent* event)
{
    if (event->type() == QEvent::Paint && !bookScheduled_)
        OpenBookAfterFirstPaint();
    return TForm::event(event);
}

void TForm1::OpenBookAfterFirstPaint()
{
    bookScheduled_ = true;
    // Two turns of the event loop: the first paint is on the screen before
    // the completers are made and the book is read.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(0, this, [this] {
            CreateCompleters();
            if (book_)
                return;
            if (CurrentBook().IsServer()) {
                OpenServerBookInBackground();
                return;
            }
            try {
                Book();
            } catch (const EBookError&) {
                // Said when a receipt is recorded or the list is asked for.
                return;
            }
            TellReadOnly();
        });
    });
}

void TForm1::OpenServerBookInBackground()
{
    const BookAddress address = CurrentBook();
    // The keyring answers on this thread (or says at once that there is none).
    const QString password = BookPassword();
    const QPointer<TForm1> self(this);
    QThreadPool::globalInstance()->start([self, address, password] {
        std::optional<EBookError> failure;
        try {
            OpenStore(address, password);
        } catch (const EBookError& error) {
            failure = error;
        }
        QMetaObject::invokeMethod(
            qApp,
            [self, address, failure] {
                // Another book chosen meanwhile, or one opened already.
                if (!self || self->book_ || self->CurrentBook() != address)
                    return;
                // The window prints without its book; the next receipt tries again.
                if (failure) {
                    Dialogs::ShowError(failure->Message());
                    // A password changed on the server is asked for where it is typed.
                    if (failure->Why() == EBookError::Cause::PasswordRefused)
                        self->RunBookDialog(true);
                    return;
                }
                try {
                    self->Book();
                } catch (const EBookError& error) {
                    Dialogs::ShowError(error.Message());
                    return;
                }
                self->TellReadOnly();
            },
            Qt::QueuedConnection);
    });
}

void TForm1::TellReadOnly()
{
    if (book_ && book_->ReadOnly())
        Dialogs::ShowMessage(book_->ReadOnlyReason());
}

void TForm1::LeaveBook()
{
    delete bookWindow_;
    book_.reset();
    fromBook_.reset();
    openedVoided_.reset();
    opened_.reset();
    duplicatesTold_ = false;
    // A reading of the book left is not shown.
    ++refreshes_;
}

void TForm1::SetBook(const BookAddress& address, const QString& password)
{
    LeaveBook();
    bookAddress_ = address;
    bookPassword_ = password;
    passwordKnown_ = !password.isEmpty();
}

void TForm1::SetBookPath(const QString& path)
{
    SetBook(BookAddress::File(path));
}

BookAddress TForm1::CurrentBook() const
{
    return bookAddress_ ? *bookAddress_ : RememberedBook(ReceiptStore::DefaultPath());
}

bool TForm1::ConfirmNewBook()
{
    // The default book is begun on first use.
    return !bookAddress_ || ::ConfirmNewBook(*bookAddress_);
}

QString TForm1::BookPath() const
{
    return CurrentBook().ToText();
}

QString TForm1::BookPassword()
{
    const BookAddress address = CurrentBook();
    if (!address.IsServer())
        return {};
    if (!passwordKnown_) {
        bookPassword_ = Keyring::PasswordFor(address);
        passwordKnown_ = true;
    }
    return bookPassword_;
}

ReceiptStore& TForm1::Book()
{
    if (!book_) {
        // Kept from now on, so that the book the window uses stays the one
        // it opened whatever another window chooses meanwhile.
        bookAddress_ = CurrentBook();
        // A server may take its connect timeout to answer: the window says
        // it is busy meanwhile.
        struct BusyCursor
        {
            explicit BusyCursor(bool shown) : shown(shown)
            {
                if (shown)
                    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
            }
            ~BusyCursor()
            {
                if (shown)
                    QGuiApplication::restoreOverrideCursor();
            }
            bool shown;
        } busy(bookAddress_->IsServer());
        book_ = OpenStore(*bookAddress_, BookPassword());
        RefreshFromBook();
    }
    return *book_;
}

void TForm1::ChooseBook()
{
    RunBookDialog(false);
}

void TForm1::RunBookDialog(bool askPassword)
{
    BookDialog dialog(CurrentBook(), this);
    if (askPassword)
        dialog.PasswordEdit->setFocus(Qt::OtherFocusReason);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const bool listShown = bookWindow_ != nullptr;
    SetBook(dialog.Chosen(), dialog.Password());
    passwordKnown_ = true;
    book_ = dialog.TakeStore();
    RefreshFromBook();
    TellReadOnly();
    // The list shows the book now in use.
    if (listShown)
        ShowIssuedReceipts();
}

QString TForm1::NextNumber()
{
    try {
        return Book().ProposeNextNumber();
    } catch (const EBookError&) {
        return {};
    }
}

void TForm1::RefreshFromBook()
{
    if (!book_)
        return;
    struct Digest
    {
        std::vector<QStringList> texts;
        QString next;
        std::vector<DuplicateNumber> duplicates;
    };
    const int refresh = ++refreshes_;
    const QPointer<TForm1> self(this);
    QStringList columns;
    for (const CompletedField& field : CompletedFields(*this))
        columns << field.column;
    // A book an older version wrote may hold a number twice: looked for
    // (a pass over the whole book) until the user has been told.
    const bool lookForDuplicates = !duplicatesTold_;
    QThreadPool::globalInstance()->start(
        [self, refresh, lookForDuplicates, address = CurrentBook(), password = bookPassword_, columns] {
            Digest digest;
            try {
                // A connection of this thread's own.
                const std::unique_ptr<ReceiptStore> reader = OpenStore(address, password);
                for (const QString& column : columns)
                    digest.texts.push_back(reader->KnownTexts(column));
                digest.next = reader->ProposeNextNumber();
                if (lookForDuplicates)
                    digest.duplicates = reader->Duplicates();
            } catch (const EBookError&) {
                // No completion from a book that cannot be read.
                return;
            }
            QMetaObject::invokeMethod(
                qApp,
                [self, refresh, digest] {
                    // Only the latest reading counts, and only while the window lives.
                    if (!self || self->refreshes_ != refresh)
                        return;
                    const std::vector<CompletedField> fields = CompletedFields(*self);
                    for (std::size_t i = 0; i < fields.size(); ++i)
                        self->CompleterOf(fields[i].edit)->SetTexts(digest.texts[i]);
                    self->LabeledEdit1->setPlaceholderText(digest.next);
                    // Told once; the list marks them until they are resolved.
                    if (!digest.duplicates.empty() && !self->duplicatesTold_) {
                        self->duplicatesTold_ = true;
                        Dialogs::ShowMessage(DuplicatesText(digest.duplicates));
                    }
                },
                Qt::QueuedConnection);
        });
}

Receipt TForm1::CurrentReceipt() const
{
    Receipt receipt;
    for (const ReceiptField& field : ReceiptFields)
        WithControl(*this, field, [&](const auto& control) { receipt.*field.member = control.Text(); });
    if (const std::optional<double> value = Conversions::TryStrToFloat(receipt.Value))
        receipt.ValueCentavos = Conversions::ToCentavos(*value);
    return receipt;
}

void TForm1::ShowReceipt(const Receipt& receipt)
{
    for (const ReceiptField& field : ReceiptFields)
        WithControl(*this, field, [&](auto& control) { control.SetText(receipt.*field.member); });
    MarkTaxId();
}

void TForm1::NewReceipt()
{
    // The focus moves first, so that the exit handler of the field it leaves
    // runs before the fields are emptied.
    LabeledEdit2->setFocus(Qt::OtherFocusReason);
    for (const ReceiptField& field : ReceiptFields)
        if (!field.keptByNewReceipt)
            WithControl(*this, field, [](auto& control) { control.SetText({}); });
    // The city stays, and with it today's date, as leaving the city writes it.
    opened_.reset();
    LabeledEdit5Exit();
    fromBook_.reset();
    openedVoided_.reset();
    const QString next = NextNumber();
    LabeledEdit1->SetText(next);
    LabeledEdit1->setPlaceholderText(next);
}

void TForm1::LabeledEdit8Exit()
{
    MarkTaxId();
}

void TForm1::MarkTaxId()
{
    const QString problem = TaxId::Problem(TaxId::Verify(LabeledEdit8->Text()));
    QPalette palette = taxIdPalette_;
    if (!problem.isEmpty())
        palette.setColor(QPalette::Text, Qt::red);
    LabeledEdit8->setPalette(palette);
    LabeledEdit8->setToolTip(problem);
}

void TForm1::ShowIssuedReceipts()
{
    if (bookWindow_) {
        bookWindow_->raise();
        bookWindow_->activateWindow();
        return;
    }
    ReceiptStore& book = Book();
    bookWindow_ = new BookWindow(book, this);
    connect(bookWindow_, &BookWindow::Opened, this, &TForm1::OpenFromBook);
    bookWindow_->show();
    bookWindow_->activateWindow();
}

void TForm1::OpenFromBook(const StoredReceipt& stored)
{
    // The focus moves first, so that the field it leaves finishes with the
    // receipt it belonged to.
    LabeledEdit1->setFocus(Qt::OtherFocusReason);
    ShowReceipt(stored.receipt);
    opened_ = CurrentReceipt();
    edited_.clear();
    activateWindow();
    raise();
    // A voided receipt printed again is a new receipt, and is asked about.
    if (stored.voidedAt.isValid()) {
        fromBook_.reset();
        openedVoided_ = stored;
        Dialogs::ShowMessage(Issuing::CancelledText(stored));
    } else {
        fromBook_ = stored;
        openedVoided_.reset();
    }
}

void TForm1::OpenReceiptFile()
{
    QFileDialog dialog(this, QStringLiteral("Abrir recibo"));
    dialog.setObjectName(QStringLiteral("OpenReceiptDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setNameFilters(
        {QStringLiteral("%1 (*.%2)").arg(PreparedReceiptDescription(), QString::fromLatin1(PreparedReceiptSuffix)),
         QStringLiteral("Todos os arquivos (*)")});
    dialog.setDirectory(TQRPreview::LastFolder());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    const PreparedReceiptRead read = ReadPreparedReceipt(path);
    if (!read.Prepared) {
        Dialogs::ShowError(PreparedReceiptMessage(read.Error, path));
        return;
    }
    TQRPreview::RememberFolder(path);
    ShowReceipt(read.Prepared->Fields);
    SetCopiesPerSheet(*QuickRep1, read.Prepared->CopiesPerSheet);
    // A file is no receipt of the book: printed, it is a new one.
    fromBook_.reset();
    openedVoided_.reset();
    opened_.reset();
}

void TForm1::SaveReceiptFile()
{
    const Receipt receipt = CurrentReceipt();
    // The name the page would be saved under, "Recibo 42 - Fulano de Tal".
    FillReport(receipt);
    QFileDialog dialog(this, QStringLiteral("Salvar recibo"));
    dialog.setObjectName(QStringLiteral("SaveReceiptDialog"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    const QString suffix = QString::fromLatin1(PreparedReceiptSuffix);
    dialog.setNameFilter(QStringLiteral("%1 (*.%2)").arg(PreparedReceiptDescription(), suffix));
    dialog.setDefaultSuffix(suffix);
    dialog.setDirectory(TQRPreview::LastFolder());
    dialog.selectFile(TQRPreview::FileName(QuickRep1->ReportTitle(), suffix));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString path = dialog.selectedFiles().constFirst();
    if (const std::optional<PreparedReceiptError> error =
            WritePreparedReceipt(path, receipt, CopiesPerSheet(*QuickRep1))) {
        Dialogs::ShowError(PreparedReceiptMessage(*error, path));
        return;
    }
    TQRPreview::RememberFolder(path);
}

void TForm1::ExportAllReceipts()
{
    ExportReceipts(this, Book(), {}, {ReceiptOrder::IssuedAt, false});
}

void TForm1::ShowAbout()
{
    Dialogs::ShowMessage(QStringLiteral("Recibo\nVersão %1\n\nPreenche e imprime recibos de pagamento e guarda cada "
                                        "recibo emitido no livro de recibos.\n\nLivro de recibos: %2")
                             .arg(QCoreApplication::applicationVersion(), CurrentBook().Display()));
}
