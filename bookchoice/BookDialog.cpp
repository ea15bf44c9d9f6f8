// The book's dialog: its controls, and the choice tried before it is kept.
#include "bookchoice/BookDialog.h"

#include "bookchoice/BookChoice.h"
#include "dialogs/Dialogs.h"
#include "keyring/Keyring.h"
#include "keyring/PgPass.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// "Conexão segura (TLS)": require, unless the address asked for more.
const QString SecureMode = QStringLiteral("require");

// Compares positions in SslModes, so the order of that list matters: "verify-full" (5) and
// "require" (3) pass, "prefer" (2) does not. An empty mode is not in the list, gives -1 and counts
// as not secure.
bool IsSecure(const QString& sslMode)
{
    return BookAddress::SslModes().indexOf(sslMode) >= BookAddress::SslModes().indexOf(SecureMode);
}

// Hands back the same pointer with its own type, so a widget can be created, named and assigned to
// its member in one expression.
template <class W> W* Named(W* widget, const char* name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

} // namespace

// Builds every control as a child of the dialog, which deletes them, then lets ShowChoice fill in
// the book in use. That address is also kept in current_, because Address later needs the sslmode
// it came with.
BookDialog::BookDialog(const BookAddress& current, QWidget* parent) : QDialog(parent), current_(current)
{
    setObjectName(QStringLiteral("BookDialog"));
    setWindowTitle(QStringLiteral("Livro de recibos"));

    CurrentLabel = Named(new QLabel(this), "CurrentLabel");
    // A path or database name is shown as it is; left to guess, QLabel could read one with tags in
    // it as rich text.
    CurrentLabel->setTextFormat(Qt::PlainText);
    CurrentLabel->setWordWrap(true);
    CurrentLabel->setText(QStringLiteral("Livro em uso: %1").arg(current.Display()));

    FileChoice = Named(new QRadioButton(QStringLiteral("&Arquivo neste computador"), this), "FileChoice");
    FileEdit = Named(new QLineEdit(this), "FileEdit");
    BrowseButton = Named(new QPushButton(QStringLiteral("&Escolher..."), this), "BrowseButton");
    // Push buttons in a QDialog are auto-default: with the focus here, Enter would open the file
    // dialog instead of going to OK.
    BrowseButton->setAutoDefault(false);

    ServerChoice = Named(new QRadioButton(QStringLiteral("Servidor Postgre&SQL"), this), "ServerChoice");
    HostEdit = Named(new QLineEdit(this), "HostEdit");
    HostEdit->setPlaceholderText(QStringLiteral("este computador"));
    PortEdit = Named(new QSpinBox(this), "PortEdit");
    // The range goes first: a new QSpinBox stops at 99 and would cut 5432 down to that.
    PortEdit->setRange(1, 65535);
    PortEdit->setValue(5432);
    DatabaseEdit = Named(new QLineEdit(this), "DatabaseEdit");
    UserEdit = Named(new QLineEdit(this), "UserEdit");
    UserEdit->setPlaceholderText(QStringLiteral("o usuário desta sessão"));
    PasswordEdit = Named(new QLineEdit(this), "PasswordEdit");
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setPlaceholderText(QStringLiteral("a guardada, ou a de ~/.pgpass"));
    SecureCheck = Named(new QCheckBox(QStringLiteral("Conexão segura (&TLS)"), this), "SecureCheck");
    RememberCheck = Named(new QCheckBox(QStringLiteral("&Lembrar a senha"), this), "RememberCheck");
    RememberCheck->setChecked(true);

    StatusLabel = Named(new QLabel(QStringLiteral("Abrindo o livro de recibos no servidor..."), this), "StatusLabel");
    StatusLabel->hide();

    Buttons = Named(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this), "Buttons");
    Buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    Buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Cancelar"));
    Buttons->button(QDialogButtonBox::Ok)->setDefault(true);

    // The group makes the two choices exclude each other, so checking one unchecks the other and
    // FileChoice alone tells which is chosen.
    auto* choices = new QButtonGroup(this);
    choices->addButton(FileChoice);
    choices->addButton(ServerChoice);

    auto* fileRow = new QHBoxLayout;
    fileRow->addWidget(FileEdit, 1);
    fileRow->addWidget(BrowseButton);

    auto* server = new QFormLayout;
    // The buddy is what makes the caption's & key work: Alt+P on "&Porta:" moves the focus to
    // PortEdit.
    const auto row = [&](const QString& caption, QWidget* field) {
        auto* label = new QLabel(caption, this);
        label->setBuddy(field);
        server->addRow(label, field);
    };
    row(QStringLiteral("Ser&vidor:"), HostEdit);
    row(QStringLiteral("&Porta:"), PortEdit);
    row(QStringLiteral("&Banco de dados:"), DatabaseEdit);
    row(QStringLiteral("&Usuário:"), UserEdit);
    row(QStringLiteral("Sen&ha:"), PasswordEdit);
    server->addRow(QString(), RememberCheck);
    server->addRow(QString(), SecureCheck);
    server->setContentsMargins(24, 0, 0, 0);
    fileRow->setContentsMargins(24, 0, 0, 0);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(CurrentLabel);
    layout->addSpacing(8);
    layout->addWidget(FileChoice);
    layout->addLayout(fileRow);
    layout->addSpacing(8);
    layout->addWidget(ServerChoice);
    layout->addLayout(server);
    layout->addStretch();
    layout->addWidget(StatusLabel);
    layout->addWidget(Buttons);

    // Down the dialog as it reads.
    QWidget::setTabOrder(FileChoice, FileEdit);
    QWidget::setTabOrder(FileEdit, BrowseButton);
    QWidget::setTabOrder(BrowseButton, ServerChoice);
    QWidget::setTabOrder(ServerChoice, HostEdit);
    QWidget::setTabOrder(HostEdit, PortEdit);
    QWidget::setTabOrder(PortEdit, DatabaseEdit);
    QWidget::setTabOrder(DatabaseEdit, UserEdit);
    QWidget::setTabOrder(UserEdit, PasswordEdit);
    QWidget::setTabOrder(PasswordEdit, RememberCheck);
    QWidget::setTabOrder(RememberCheck, SecureCheck);
    QWidget::setTabOrder(SecureCheck, Buttons);

    // One connection serves both choices, since picking the server unchecks FileChoice and that
    // toggles it too.
    connect(FileChoice, &QRadioButton::toggled, this, &BookDialog::UpdateEnabled);
    connect(BrowseButton, &QPushButton::clicked, this, &BookDialog::Browse);
    // OK only starts the trial in accept below; the dialog closes later, from Keep, once the book
    // has opened.
    connect(Buttons, &QDialogButtonBox::accepted, this, &BookDialog::accept);
    connect(Buttons, &QDialogButtonBox::rejected, this, &BookDialog::reject);

    ShowChoice(current);
    setMinimumWidth(460);
}

BookDialog::~BookDialog() = default;

// Fills only the side the address belongs to; the other side keeps what it had, which on opening
// is blank fields and port 5432.
void BookDialog::ShowChoice(const BookAddress& address)
{
    (address.IsServer() ? ServerChoice : FileChoice)->setChecked(true);
    if (address.IsServer()) {
        HostEdit->setText(address.host);
        PortEdit->setValue(address.port);
        DatabaseEdit->setText(address.database);
        UserEdit->setText(address.user);
        SecureCheck->setChecked(IsSecure(address.sslMode));
    } else {
        FileEdit->setText(QDir::toNativeSeparators(address.path));
    }
    // Called here as well as by the signal: when the dialog opens on a server, FileChoice was
    // never checked, so it does not toggle and the file's fields would stay enabled. It also has
    // to come before setFocus, which does nothing on a disabled field.
    UpdateEnabled();
    (address.IsServer() ? static_cast<QWidget*>(DatabaseEdit) : FileEdit)->setFocus(Qt::OtherFocusReason);
}

// The side not chosen is disabled but not cleared, so going back and forth between the choices
// loses nothing typed.
void BookDialog::UpdateEnabled()
{
    const bool file = FileChoice->isChecked();
    FileEdit->setEnabled(file);
    BrowseButton->setEnabled(file);
    for (QWidget* field : std::initializer_list<QWidget*>{HostEdit, PortEdit, DatabaseEdit, UserEdit, PasswordEdit,
                                                          RememberCheck, SecureCheck})
        field->setEnabled(!file);
}

// Only puts a name in FileEdit. Nothing is opened or created until OK, where ConfirmNewBook asks
// about a file that does not exist.
void BookDialog::Browse()
{
    QFileDialog dialog(this, QStringLiteral("Arquivo do livro de recibos"));
    dialog.setObjectName(QStringLiteral("BookFileDialog"));
    // An existing book or a new one: the name is asked about before a new one begins.
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    // Picking an existing book is an ordinary choice here: it will be opened, not replaced, so a
    // question about overwriting would mislead.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setNameFilters({QStringLiteral("Livros de recibos (*.sqlite)"), QStringLiteral("Todos os arquivos (*)")});
    // A name typed without an extension gets this one: "livro" becomes "livro.sqlite".
    dialog.setDefaultSuffix(QStringLiteral("sqlite"));
    // The folder of the book shown; its file is not selected there, which
    // the folder's listing, read in the background, would do only later,
    // over a name typed meanwhile.
    dialog.setDirectory(QFileInfo(QDir::fromNativeSeparators(FileEdit->text())).absolutePath());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    FileEdit->setText(QDir::toNativeSeparators(dialog.selectedFiles().constFirst()));
}

// Turns the fields into an address, without the password, which accept reads by itself. On nullopt
// the user has already been told what is missing and the focus is on that field, so the caller
// just returns.
std::optional<BookAddress> BookDialog::Address()
{
    if (FileChoice->isChecked()) {
        // Undoes the native separators ShowChoice and Browse put in; File then makes a relative
        // path absolute.
        const QString path = QDir::fromNativeSeparators(FileEdit->text().trimmed());
        if (path.isEmpty()) {
            Dialogs::ShowError(QStringLiteral("Escolha o arquivo do livro de recibos."));
            FileEdit->setFocus(Qt::OtherFocusReason);
            return std::nullopt;
        }
        return BookAddress::File(path);
    }
    BookAddress address;
    address.kind = BookAddress::Kind::Server;
    address.host = HostEdit->text().trimmed();
    address.port = PortEdit->value();
    address.database = DatabaseEdit->text().trimmed();
    address.user = UserEdit->text().trimmed();
    // An address without a database could be written to the settings but not read back: Parse
    // refuses it, and RememberedBook would fall back to the default file.
    if (address.database.isEmpty()) {
        Dialogs::ShowError(QStringLiteral("Falta o nome do banco de dados do livro de recibos no servidor."));
        DatabaseEdit->setFocus(Qt::OtherFocusReason);
        return std::nullopt;
    }
    // A stronger mode the address had stays; the box asks for at least require.
    if (SecureCheck->isChecked())
        address.sslMode = current_.IsServer() && IsSecure(current_.sslMode) ? current_.sslMode : SecureMode;
    // With the box ticked, a current "verify-full" stays and a current "prefer" becomes "require".
    // Unticked, sslMode is left empty, which is libpq's default.
    return address;
}

// Starts the trial and returns with the dialog still open; the callback ends it in Keep, which
// closes the dialog, or in Refused, which leaves it open for another try.
void BookDialog::accept()
{
    // A second acceptance during a trial would replace service_ and start another one.
    if (trying_)
        return;
    const std::optional<BookAddress> address = Address();
    if (!address || !ConfirmNewBook(*address))
        return;
    // Typed, or the one the keyring keeps; else libpq's own.
    QString password = address->IsServer() ? PasswordEdit->text() : QString();
    // Remembered for Keep: only a password typed here is offered for storing, not one that came
    // from the keyring.
    const bool typed = !password.isEmpty();
    if (address->IsServer() && !typed)
        password = Keyring::PasswordFor(*address);
    // Tried by a service of its own, which the window then takes: a server
    // may take its connect timeout to say nothing, and the dialog stays
    // meanwhile, to be cancelled.
    SetTrying(true);
    service_ = std::make_shared<BookService>(*address, password);
    // The first function reads from the opened book whether it is read-only and why; the second
    // gets that pair, or the error that Get throws. The service is captured as a bare pointer and
    // only compared with service_, never used through it.
    service_->Then([](ReceiptStore& book) { return std::make_pair(book.ReadOnly(), book.ReadOnlyReason()); }, this,
                   [this, address = *address, password, typed,
                    service = service_.get()](Outcome<std::pair<bool, QString>>& opened) {
                       // Cancelled meanwhile, or tried again: nothing to tell, nothing to keep.
                       if (service != service_.get() || !isVisible())
                           return;
                       // Before either outcome: after a refusal, trying_ still set would make
                       // accept ignore the next OK, and the busy cursor would stay.
                       SetTrying(false);
                       try {
                           std::tie(readOnly_, readOnlyReason_) = opened.Get();
                       } catch (const EBookError& error) {
                           // Dropped before the message is shown, so that TakeService cannot hand
                           // over a service whose book did not open.
                           service_.reset();
                           Refused(error.Message());
                           return;
                       }
                       // Reached only when the book opened, so an address that failed is never
                       // remembered.
                       Keep(address, password, typed);
                   });
}

// Cancel is left enabled, since a server that does not answer can keep the trial going for long.
void BookDialog::SetTrying(bool trying)
{
    trying_ = trying;
    Buttons->button(QDialogButtonBox::Ok)->setEnabled(!trying);
    StatusLabel->setVisible(trying);
    if (trying)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

// The fields keep their text, so the user can correct the address and press OK again.
void BookDialog::Refused(const QString& message)
{
    Dialogs::ShowError(message);
    (ServerChoice->isChecked() ? static_cast<QWidget*>(DatabaseEdit) : FileEdit)->setFocus(Qt::OtherFocusReason);
}

// A password that could not be stored does not undo the choice: RememberPassword reports it and
// the dialog is accepted all the same. The members are set before that, so they are ready for
// whoever acts on the dialog's acceptance.
void BookDialog::Keep(const BookAddress& address, const QString& password, bool typed)
{
    RememberBook(address);
    if (typed && RememberCheck->isChecked())
        RememberPassword(address, password);
    chosen_ = address;
    password_ = password;
    // The base class's by name: a plain accept() would start the trial again.
    QDialog::accept();
}

// Gives away the service that already has the book open, so it need not be opened twice. The move
// leaves service_ empty: a second call returns null, as does one after a refusal.
std::shared_ptr<BookService> BookDialog::TakeService()
{
    return std::move(service_);
}

// Tries the keyring first and returns quietly if it took the password; otherwise the file is
// written only if the user agrees.
void BookDialog::RememberPassword(const BookAddress& address, const QString& password)
{
    const KeyringAnswer kept = Keyring::StorePassword(address, password);
    if (kept.Ok())
        return;
    // Without a keyring, libpq's own file keeps it, as the user would by
    // hand: asked first, since it is a file on the disk.
    const QString file = PgPass::ShownPath();
    // Both texts go in with one arg call, so a "%2" inside the keyring's problem is not taken for
    // the file's place.
    if (!Dialogs::Ask(QStringLiteral("O livro de recibos foi aberto, mas a senha não foi guardada no chaveiro: %1.\n\n"
                                     "Guardar a senha em %2, que só você pode ler, para a próxima vez?")
                          .arg(kept.problem, file)))
        return;
    // Keep answers with the problem as text, and an empty text means the password was kept.
    if (const QString problem = PgPass::Keep(address, password); !problem.isEmpty())
        Dialogs::ShowError(QStringLiteral("A senha não foi guardada: %1.").arg(problem));
}
