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
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMenuBar>
#include <QProgressDialog>
#include <QTimer>

namespace {

// How long the list's rows are waited for, the window's events stopped: a
// glance, well under what a user sees as a stall.
constexpr std::chrono::milliseconds ListPatience{30};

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

// What the book said on opening.
struct OpenedBook
{
    bool readOnly = false;
    QString readOnlyReason;
};

// A slow wait on the book, shown where the user looks: a box above the
// windows, saying what it waits for, with Desistir.
BookService::Waiting WaitBox(const QString& what)
{
    auto box = std::make_shared<QPointer<QProgressDialog>>();
    return {what,
            [box, what](const std::function<void()>& giveUp) {
                auto* dialog =
                    new QProgressDialog(what, QStringLiteral("Desistir"), 0, 0, QApplication::activeWindow());
                dialog->setObjectName(QStringLiteral("BookWaitDialog"));
                dialog->setWindowTitle(Dialogs::Title());
                dialog->setWindowModality(Qt::ApplicationModal);
                dialog->setMinimumDuration(0);
                dialog->setAutoClose(false);
                dialog->setAutoReset(false);
                QObject::connect(dialog, &QProgressDialog::canceled, dialog, giveUp);
                dialog->show();
                *box = dialog;
            },
            [box] {
                if (QProgressDialog* dialog = *box) {
                    QObject::disconnect(dialog, &QProgressDialog::canceled, nullptr, nullptr);
                    dialog->hide();
                    dialog->deleteLater();
                }
            }};
}

// The book's trouble in a few words, for the number field's proposal.
QString Shortly(const EBookError& error)
{
    switch (error.Why()) {
    case EBookError::Cause::ServerGone: return QStringLiteral("servidor fora do ar");
    case EBookError::Cause::PasswordRefused: return QStringLiteral("senha recusada");
    case EBookError::Cause::NumberTaken:
    case EBookError::Cause::Other: break;
    }
    return QStringLiteral("livro indisponível");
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
                if (!LabeledEdit4->Text().isEmpty() || !service_)
                    return;
                service_->Then([payer](ReceiptStore& book) { return book.LastAddressOf(payer); }, this,
                               [this](Outcome<QString>& address) {
                                   // Completion is a help; a book that cannot be read just offers none.
                                   if (address.Ok() && LabeledEdit4->Text().isEmpty())
                                       LabeledEdit4->SetText(address.Get());
                               });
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
    // the completers are made and the book is asked for.
    QTimer::singleShot(0, this, [this] {
        QTimer::singleShot(0, this, [this] {
            CreateCompleters();
            Service();
        });
    });
}

void TForm1::OpenBook()
{
    Service().Then(
        [](ReceiptStore& book) {
            // A damaged book is told now, not at the first receipt.
            if (!book.ReadOnly())
                book.CheckIntact();
            return OpenedBook{book.ReadOnly(), book.ReadOnlyReason()};
        },
        this,
        [this, service = service_.get()](Outcome<OpenedBook>& opened) {
            // Another book chosen meanwhile.
            if (service != service_.get())
                return;
            try {
                const OpenedBook& book = opened.Get();
                readOnly_ = book.readOnly;
                readOnlyReason_ = book.readOnlyReason;
            } catch (const EBookError& error) {
                Unreached(error);
                Dialogs::ShowError(error.Message());
                // A password changed on the server is asked for where it is typed.
                if (error.Why() == EBookError::Cause::PasswordRefused && service == service_.get())
                    RunBookDialog(true);
                return;
            }
            Reached();
            RefreshFromBook();
            TellReadOnly();
        });
}

void TForm1::Reached()
{
    bookTrouble_.clear();
}

void TForm1::Unreached(const EBookError& error)
{
    bookTrouble_ = QStringLiteral("sem livro: %1").arg(Shortly(error));
    LabeledEdit1->setPlaceholderText(bookTrouble_);
}

StoreLater TForm1::ListAccess()
{
    // Rows the book gives at once are shown at once, without a flicker of
    // "reading"; a book slower than a glance (a silent server, a big search)
    // sends them when it can, and the window goes on meanwhile. While an
    // earlier read is still on its way, the next one queues behind it and is
    // not waited for at all.
    const auto late = std::make_shared<int>(0);
    return [service = service_, late](QObject* context, std::function<void(ReceiptStore&)> job,
                                      std::function<void(const QString&)> done) {
        const auto wasLate = std::make_shared<bool>(false);
        const bool atOnce = service->Soon(std::move(job), *late > 0 ? std::chrono::milliseconds(0) : ListPatience,
                                          context, [done = std::move(done), late, wasLate](Outcome<void>& read) {
                                              if (*wasLate)
                                                  --*late;
                                              try {
                                                  read.Get();
                                              } catch (const Exception& error) {
                                                  done(error.Message());
                                                  return;
                                              }
                                              done({});
                                          });
        if (!atOnce) {
            *wasLate = true;
            ++*late;
        }
    };
}

StoreAccess TForm1::WaitingAccess(const QString& what)
{
    return [service = service_, what](const std::function<void(ReceiptStore&)>& job) { service->Wait(job, what); };
}

void TForm1::TellReadOnly()
{
    if (service_ && readOnly_)
        Dialogs::ShowMessage(readOnlyReason_);
}

void TForm1::LeaveBook()
{
    delete bookWindow_;
    service_.reset();
    readOnly_ = false;
    readOnlyReason_.clear();
    bookTrouble_.clear();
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

BookService& TForm1::Service()
{
    if (!service_) {
        // Kept from now on, so that the book the window uses stays the one
        // it opened whatever another window chooses meanwhile.
        bookAddress_ = CurrentBook();
        static const bool presenterSet = [] {
            BookService::SetWaitPresenter(&WaitBox);
            return true;
        }();
        Q_UNUSED(presenterSet);
        service_ = std::make_shared<BookService>(*bookAddress_, BookPassword());
        // The opening's check is the service's first job, whatever asked for
        // the book first (a key pressed before the first paint's turn): a
        // damaged book is then told once and in the same words, before any
        // other job reads it.
        OpenBook();
    }
    return *service_;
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
    service_ = dialog.TakeService();
    readOnly_ = dialog.ReadOnly();
    readOnlyReason_ = dialog.ReadOnlyReason();
    Reached();
    RefreshFromBook();
    TellReadOnly();
    // The list shows the book now in use.
    if (listShown)
        ShowIssuedReceipts();
}

QString TForm1::NextNumber()
{
    try {
        QString next = OnBook([](ReceiptStore& book) { return book.ProposeNextNumber(); },
                              QStringLiteral("Lendo o próximo número no livro de recibos..."));
        Reached();
        return next;
    } catch (const EBookError& error) {
        Unreached(error);
    } catch (const EGaveUp&) {
    }
    return {};
}

void TForm1::RefreshFromBook()
{
    if (!service_)
        return;
    struct Digest
    {
        std::vector<QStringList> texts;
        QString next;
        std::vector<DuplicateNumber> duplicates;
    };
    const int refresh = ++refreshes_;
    QStringList columns;
    for (const CompletedField& field : CompletedFields(*this))
        columns << field.column;
    // A book an older version wrote may hold a number twice: looked for
    // (a pass over the whole book) until the user has been told.
    const bool lookForDuplicates = !duplicatesTold_;
    service_->Then(
        [lookForDuplicates, columns](ReceiptStore& book) {
            Digest digest;
            for (const QString& column : columns)
                digest.texts.push_back(book.KnownTexts(column));
            digest.next = book.ProposeNextNumber();
            if (lookForDuplicates)
                digest.duplicates = book.Duplicates();
            return digest;
        },
        this,
        [this, refresh](Outcome<Digest>& outcome) {
            // Only the latest reading counts.
            if (refreshes_ != refresh)
                return;
            try {
                outcome.Get();
            } catch (const EBookError& error) {
                // No completion from a book that cannot be read.
                Unreached(error);
                return;
            }
            const Digest& digest = outcome.Get();
            Reached();
            const std::vector<CompletedField> fields = CompletedFields(*this);
            for (std::size_t i = 0; i < fields.size(); ++i)
                CompleterOf(fields[i].edit)->SetTexts(digest.texts[i]);
            LabeledEdit1->setPlaceholderText(digest.next);
            // Told once; the list marks them until they are resolved.
            if (!digest.duplicates.empty() && !duplicatesTold_) {
                duplicatesTold_ = true;
                Dialogs::ShowMessage(DuplicatesText(digest.duplicates));
            }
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
    LabeledEdit1->setPlaceholderText(next.isEmpty() ? bookTrouble_ : next);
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
    // The book answers before the list is made, the window going on meanwhile.
    const bool readOnly =
        OnBook([](ReceiptStore& book) { return book.ReadOnly(); }, QStringLiteral("Abrindo o livro de recibos..."));
    bookWindow_ = new BookWindow(ListAccess(), WaitingAccess(QStringLiteral("Esperando pelo livro de recibos...")),
                                 readOnly, this);
    connect(bookWindow_, &BookWindow::Opened, this, &TForm1::OpenFromBook);
    // A big list's count comes later, off the window's thread.
    bookWindow_->Model()->SetCounter([service = service_](QObject* context, std::function<void(ReceiptStore&)> job,
                                                          std::function<void(const QString&)> done) {
        service->Then(std::move(job), context, [done = std::move(done)](Outcome<void>& counted) {
            try {
                counted.Get();
                done({});
            } catch (const Exception& error) {
                done(error.Message());
            }
        });
    });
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
    // The dialog gone before the file is written: on Windows its view of
    // the folder may still have the new file open, and its rename into
    // place is then refused.
    QString path;
    {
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
        path = dialog.selectedFiles().constFirst();
    }
    if (const std::optional<PreparedReceiptError> error =
            WritePreparedReceipt(path, receipt, CopiesPerSheet(*QuickRep1))) {
        Dialogs::ShowError(PreparedReceiptMessage(*error, path));
        return;
    }
    TQRPreview::RememberFolder(path);
}

void TForm1::ExportAllReceipts()
{
    Service();
    ExportReceipts(this, WaitingAccess(QStringLiteral("Exportando os recibos do livro...")), {},
                   {ReceiptOrder::IssuedAt, false});
}

void TForm1::ShowAbout()
{
    Dialogs::ShowMessage(QStringLiteral("Recibo\nVersão %1\n\nPreenche e imprime recibos de pagamento e guarda cada "
                                        "recibo emitido no livro de recibos.\n\nLivro de recibos: %2")
                             .arg(QCoreApplication::applicationVersion(), CurrentBook().Display()));
}
