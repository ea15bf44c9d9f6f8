// "Arquivo > Livro de recibos...": the dialog that shows where the book is and
// takes another, tried before it is kept, and the window following the new
// book; real books in a temporary folder, real message boxes closed here.
#include "book/ReceiptModel.h"
#include "bookchoice/BookChoice.h"
#include "bookchoice/BookDialog.h"
#include "bookwindow/BookWindow.h"
#include "entry/Completion.h"
#include "entry/Unit1.h"
#include "tests/support/EntryWindow.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/OnModal.h"
#include "tests/support/Retype.h"
#include "toolkit/Application.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTableView>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// Only the number and the payer vary, because the tests tell books apart by those two. The fixed
// amount agrees in its three forms: the text 100, 10000 centavos and "Cem Reais.".
Receipt Stored(const QString& number, const QString& payer)
{
    Receipt r;
    r.Number = number;
    r.Value = QStringLiteral("100");
    r.ValueCentavos = 10000;
    r.ReceivedFrom = payer;
    r.AmountInWords = QStringLiteral("Cem Reais.");
    r.City = QStringLiteral("Recife");
    r.Date = QStringLiteral("1 de dezembro de 2026");
    return r;
}

// A file that cannot be opened gives a marker instead of an empty array, so a missing file does
// not compare equal to an empty one.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The text the settings keep of where the book is; empty when nothing was chosen.
QString RememberedText()
{
    // A key that was never written reads as an empty string, which is why the tests compare this
    // with QString() to show that nothing was kept.
    return QSettings().value(QStringLiteral("book/address")).toString();
}

// Any file under the settings folder holding the text.
bool SettingsHold(const QString& text)
{
    // The search goes over the raw bytes of each file and not over one key, so the text is found
    // under whatever key or file name it was written, as long as it stands there as plain UTF-8.
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext())
        if (Bytes(files.next()).contains(text.toUtf8()))
            return true;
    return false;
}

// A port on this computer where nothing answers: tcpmux's, a service nobody runs.
int ClosedPort()
{
    return 1;
}

} // namespace

// QtTest calls init and cleanup around each test, and around each row of a test with a _data
// function, so no row sees another's book or window. The book action does not return until its
// dialog is done, so tests that trigger it set up an OnModal handler first; the handler runs while
// the dialog is open and copies what it sees into locals, which are checked after the action
// returns.
class BookChoiceTest : public QObject
{
    Q_OBJECT

    // A folder of each test's own.
    std::unique_ptr<QTemporaryDir> dir_;
    // Set afresh by init before each test and handed to CloseEntryWindow after it; dialogs made
    // directly by the tests take it as their parent.
    TForm1* form_ = nullptr;
    // The book the window starts on. Tests of a refused or cancelled choice compare BookPath()
    // with it to show that the window did not move.
    QString first_;

    // Only joins the name to the folder; nothing is created, so a path from here can stand for a
    // book that does not exist yet.
    QString Path(const QString& name) const { return dir_->filePath(name); }

    // The store lives only inside this call, so it is destroyed before a window or dialog opens
    // the same path.
    void MakeBook(const QString& path, const std::vector<Receipt>& receipts)
    {
        ReceiptStore store(path);
        for (const Receipt& receipt : receipts)
            store.Record(receipt);
    }

private slots:
    void init()
    {
        // Cleared here as well as in cleanup, since a run that stopped halfway could have left an
        // address behind, and the tests expect to start with none.
        QSettings().remove(QStringLiteral("book/address"));
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        first_ = Path(QStringLiteral("primeiro.sqlite"));
        // The single receipt is number 7, so a window still on this book offers 8 as its next
        // number; later checks rely on that.
        MakeBook(first_, {Stored(QStringLiteral("7"), QStringLiteral("Primeiro Pagador"))});
        // The assignment sits inside the check, so a null window fails init at once instead of
        // being used by the test.
        QVERIFY((form_ = OpenEntryWindow(BookAddress::File(first_))));
    }

    void cleanup()
    {
        // The window goes before the folder, because it has a book open in there and Windows does
        // not delete a file that is in use.
        CloseEntryWindow(form_);
        dir_.reset();
        QSettings().remove(QStringLiteral("book/address"));
    }

    void theDialogShowsTheBookInUse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("shown");
        // Read only for the server rows; the file row gives false just to fill the column.
        QTest::addColumn<bool>("secure");

        // As the system writes the path: C:\srv\... on Windows.
        QTest::newRow("file") << "/srv/recibos/livro.sqlite"
                              << QStringLiteral("Livro em uso: ") +
                                     QDir::toNativeSeparators(
                                         QFileInfo(QStringLiteral("/srv/recibos/livro.sqlite")).absoluteFilePath())
                              << false;
        // A port written in the address is shown as it stands, here 6543; the rows with a host and
        // no port expect PostgreSQL's usual 5432.
        QTest::newRow("server") << "postgresql://caixa@servidor:6543/recibos"
                                << "Livro em uso: recibos em servidor:6543 (usuário caixa)" << false;
        QTest::newRow("server over TLS") << "postgresql://caixa@servidor/recibos?sslmode=require"
                                         << "Livro em uso: recibos em servidor:5432 (usuário caixa)" << true;
        QTest::newRow("server checked by its certificate")
            << "postgresql://caixa@servidor/recibos?sslmode=verify-full"
            << "Livro em uso: recibos em servidor:5432 (usuário caixa)" << true;
        // With prefer, PostgreSQL may fall back to an unencrypted connection, so the secure box is
        // expected to be off, unlike with require and verify-full. This row also has no user, so
        // the part in parentheses is gone.
        QTest::newRow("server preferring TLS") << "postgresql://servidor/recibos?sslmode=prefer"
                                               << "Livro em uso: recibos em servidor:5432" << false;
        // An address without a host means a server on the same machine; the label then says so in
        // words and shows neither host nor port.
        QTest::newRow("this computer's server") << "postgresql:///recibos"
                                                << "Livro em uso: recibos neste computador" << false;
    }
    void theDialogShowsTheBookInUse()
    {
        QFETCH(QString, address);
        QFETCH(QString, shown);
        QFETCH(bool, secure);
        const BookAddress current = BookAddress::Parse(address);
        // Built directly from the address instead of through the window's action, so each address
        // can be shown without the window having to open that book. Since open() returns at once,
        // unlike exec(), the checks can follow in line.
        BookDialog dialog(current, form_);
        dialog.open();
        dialog.activateWindow();
        // The window system grants activation some time after the request, and the focus checks
        // below mean little before that, so both conditions are polled.
        QTRY_COMPARE(QApplication::activeWindow(), &dialog);
        QTRY_VERIFY(dialog.isAncestorOf(QApplication::focusWidget()));
        QCOMPARE(dialog.windowTitle(), QStringLiteral("Livro de recibos"));
        QCOMPARE(dialog.CurrentLabel->text(), shown);
        QCOMPARE(dialog.ServerChoice->isChecked(), current.IsServer());
        QCOMPARE(dialog.FileChoice->isChecked(), !current.IsServer());
        QCOMPARE(dialog.PasswordEdit->echoMode(), QLineEdit::Password);
        // The password field starts empty for a server book too, so a user has to type the
        // password again.
        QVERIFY(dialog.PasswordEdit->text().isEmpty());
        // Only the chosen kind's fields take input.
        QCOMPARE(dialog.FileEdit->isEnabled(), !current.IsServer());
        QCOMPARE(dialog.BrowseButton->isEnabled(), !current.IsServer());
        for (QWidget* field :
             std::initializer_list<QWidget*>{dialog.HostEdit, dialog.PortEdit, dialog.DatabaseEdit, dialog.UserEdit,
                                             dialog.PasswordEdit, dialog.RememberCheck, dialog.SecureCheck})
            QCOMPARE(field->isEnabled(), current.IsServer());
        // Remembering is on by default for both kinds, even for a file book, where the box is
        // disabled.
        QVERIFY(dialog.RememberCheck->isChecked());
        if (current.IsServer()) {
            QCOMPARE(dialog.HostEdit->text(), current.host);
            QCOMPARE(dialog.PortEdit->value(), current.port);
            QCOMPARE(dialog.DatabaseEdit->text(), current.database);
            QCOMPARE(dialog.UserEdit->text(), current.user);
            QCOMPARE(dialog.SecureCheck->isChecked(), secure);
            QCOMPARE(dialog.SecureCheck->text(), QStringLiteral("Conexão segura (&TLS)"));
            // The cursor starts at the database name, not at the host above it; this start also
            // sets where the Tab order test begins.
            QCOMPARE(dialog.focusWidget(), dialog.DatabaseEdit);
        } else {
            QCOMPARE(dialog.FileEdit->text(), QDir::toNativeSeparators(current.path));
            QCOMPARE(dialog.focusWidget(), dialog.FileEdit);
        }
        // Switching kinds moves which fields take input.
        (current.IsServer() ? dialog.FileChoice : dialog.ServerChoice)->click();
        // The expectations are now the reverse of those above. For a file book IsServer() is
        // false, so after the click on the server button FileEdit must be disabled and
        // DatabaseEdit enabled.
        QCOMPARE(dialog.FileEdit->isEnabled(), current.IsServer());
        QCOMPARE(dialog.DatabaseEdit->isEnabled(), !current.IsServer());
    }

    void tabGoesDownTheDialog_data()
    {
        QTest::addColumn<QString>("address");
        // The names in the order they get the focus. Each list ends with the name it began with,
        // which shows that the chain closes on itself.
        QTest::addColumn<QStringList>("order");

        // The other kind's button is on the way (Space takes it), the chosen
        // one's is not; the other kind's fields are not, until it is taken.
        QTest::newRow("file") << "/srv/livro.sqlite"
                              << QStringList{"FileEdit", "BrowseButton", "ServerChoice", "Ok", "Cancel", "FileEdit"};
        // The walk starts in the middle of the dialog, at the database name, so the host and the
        // port come last, just before it wraps around.
        QTest::newRow("server") << "postgresql://caixa@servidor/recibos"
                                << QStringList{"DatabaseEdit", "UserEdit", "PasswordEdit", "RememberCheck",
                                               "SecureCheck",  "Ok",       "Cancel",       "FileChoice",
                                               "HostEdit",     "PortEdit", "DatabaseEdit"};
    }
    void tabGoesDownTheDialog()
    {
        QFETCH(QString, address);
        QFETCH(QStringList, order);
        BookDialog dialog(BookAddress::Parse(address), form_);
        dialog.open();
        dialog.activateWindow();
        QTRY_COMPARE(QApplication::activeWindow(), &dialog);
        QTRY_VERIFY(dialog.isAncestorOf(QApplication::focusWidget()));
        // Turns a widget into the name used in the rows. The OK and Cancel buttons are recognised
        // by pointer, the others by their object name, and a null widget gives an empty string.
        const auto name = [&dialog](QWidget* widget) -> QString {
            if (widget == dialog.Buttons->button(QDialogButtonBox::Ok))
                return QStringLiteral("Ok");
            if (widget == dialog.Buttons->button(QDialogButtonBox::Cancel))
                return QStringLiteral("Cancel");
            // The port box's own line edit stands for the box.
            if (widget && widget->parentWidget() == dialog.PortEdit)
                return dialog.PortEdit->objectName();
            return widget ? widget->objectName() : QString();
        };
        // The first name is the initial focus, before any key is pressed, so the loop sends one
        // Tab less than there are names: five for the six names of the file row, ten for the
        // eleven of the server row.
        QStringList visited{name(dialog.focusWidget())};
        while (visited.size() < order.size()) {
            QWidget* focus = dialog.focusWidget();
            // Without a focused widget there is nothing to send the key to; the test stops here
            // and prints the path walked so far.
            QVERIFY2(focus, qPrintable(visited.join(u' ')));
            QTest::keyClick(focus, Qt::Key_Tab);
            visited << name(QApplication::focusWidget());
        }
        QCOMPARE(visited, order);
    }

    // "Escolher..." names an existing book or a new one; the name goes into
    // the field, to be tried by OK like a typed one.
    void browsingNamesTheFile()
    {
        const QString chosen = Path(QStringLiteral("escolhido.sqlite"));
        BookDialog dialog(BookAddress::File(first_), form_);
        dialog.open();
        QString filter;
        // Set up before the click, because the handler has to be waiting when the file dialog
        // appears. The filter is read before the dialog is accepted, while it is still on screen.
        OnModal<QFileDialog> files([&](QFileDialog& shown) {
            filter = shown.selectedNameFilter();
            ChooseFileAndAccept(shown, chosen);
        });
        QTest::mouseClick(dialog.BrowseButton, Qt::LeftButton);
        QTRY_VERIFY(files.Ran());
        QCOMPARE(filter, QStringLiteral("Livros de recibos (*.sqlite)"));
        QCOMPARE(dialog.FileEdit->text(), QDir::toNativeSeparators(chosen));
        // Nothing is tried, made or kept before OK.
        QVERIFY(!QFileInfo::exists(chosen));
        QCOMPARE(RememberedText(), QString());
    }

    void escapeCancelsAndKeepsNothing()
    {
        const QString other = Path(QStringLiteral("outro.sqlite"));
        // The other book is made beforehand, so that a missing file cannot be the reason it is not
        // taken; only Escape is.
        MakeBook(other, {});
        bool cancelled = false;
        OnModal<BookDialog> answer([&](BookDialog& dialog) {
            Retype(dialog.FileEdit, other);
            QTest::keyClick(dialog.FileEdit, Qt::Key_Escape);
            // Read inside the handler, right after the key, while the dialog object certainly
            // still exists.
            cancelled = !dialog.isVisible() && dialog.result() == QDialog::Rejected;
        });
        form_->BookAction->trigger();
        QVERIFY(answer.Ran());
        QVERIFY(cancelled);
        QCOMPARE(form_->BookPath(), first_);
        QCOMPARE(RememberedText(), QString());
    }

    // OK first opens the book the dialog names: one that cannot be used is
    // told, and the dialog stays with nothing kept.
    void aChoiceThatDoesNotOpenIsToldAndNothingIsKept_data()
    {
        // Selects which fields the handler fills in; it is not shown to the user.
        QTest::addColumn<QString>("kind");
        // The beginning of the expected message. Empty means that the wording is left open and
        // only some text is required.
        QTest::addColumn<QString>("told");

        QTest::newRow("a file that is not a book") << "not a book"
                                                   << "";
        QTest::newRow("a new file not wanted") << "new file"
                                               << "Criar um livro de recibos novo em ";
        QTest::newRow("no file named") << "no file"
                                       << "Escolha o arquivo do livro de recibos.";
        QTest::newRow("a server that does not answer") << "closed port"
                                                       << "";
        QTest::newRow("no database named") << "no database"
                                           << "Falta o nome do banco de dados do livro de recibos no servidor.";
    }
    void aChoiceThatDoesNotOpenIsToldAndNothingIsKept()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        const QString notABook = Path(QStringLiteral("notas.txt"));
        {
            QFile file(notABook);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Estas são as minhas notas, não um livro de recibos.\n");
        }
        const QByteArray notes = Bytes(notABook);
        // The folder "novo" does not exist either, so the path can be named but nothing is there
        // until a book is made.
        const QString newFile = Path(QStringLiteral("novo/recibos.sqlite"));
        const QString password = QStringLiteral("senha-que-nao-aparece-4821");

        // Without AnswerQuestionsYes, unlike in the next test, so the question about creating a
        // new book is not accepted and counts as the one box expected below.
        ModalWatcher boxes;
        bool stayed = false;
        QString focused;
        OnModal<BookDialog> answer([&](BookDialog& dialog) {
            QLineEdit* last = dialog.FileEdit;
            if (kind == QStringLiteral("not a book")) {
                Retype(dialog.FileEdit, notABook);
            } else if (kind == QStringLiteral("new file")) {
                Retype(dialog.FileEdit, newFile);
            } else if (kind == QStringLiteral("no file")) {
                // Blanks alone must count as no file named, not as a file whose name is two
                // spaces.
                Retype(dialog.FileEdit, QStringLiteral("  "));
            } else {
                dialog.ServerChoice->click();
                Retype(dialog.HostEdit, QStringLiteral("127.0.0.1"));
                // The row without a database uses the closed port too. It still expects the
                // message about the missing name, so that must be noticed without a connection
                // failure being told instead.
                dialog.PortEdit->setValue(ClosedPort());
                Retype(dialog.DatabaseEdit,
                       kind == QStringLiteral("no database") ? QString() : QStringLiteral("recibos"));
                Retype(dialog.UserEdit, QStringLiteral("caixa"));
                Retype(dialog.PasswordEdit, password);
                last = dialog.PasswordEdit;
            }
            // Enter is OK; a server is tried while the dialog waits.
            QTest::keyClick(last, Qt::Key_Return);
            // The key press can return while the server is still being tried, so the test keeps
            // the event loop running until the attempt ends, for at most 30 seconds.
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Trying(), 30000);
            // Taken before reject() below, which hides the dialog and would make the first half
            // false whatever OK had done.
            stayed = dialog.isVisible() && dialog.result() != QDialog::Accepted;
            focused = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
            // The dialog is still open after a refused choice, so it has to be closed here for the
            // trigger() outside to return.
            dialog.reject();
        });
        form_->BookAction->trigger();
        QVERIFY(answer.Ran());
        QVERIFY(stayed);
        // One failure must be told exactly once: no second box may follow from the window or the
        // dialog.
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const ModalWatcher::Box& box = boxes.Boxes().front();
        if (told.isEmpty())
            QVERIFY2(!box.text.isEmpty(), "the failure is told");
        else
            QVERIFY2(box.text.startsWith(told), qPrintable(box.text));
        // The password was typed only in the server rows, but the check costs nothing in the
        // others. Failure texts can carry connection details, hence the look at both text and
        // title.
        QVERIFY2(!box.text.contains(password), qPrintable(box.text));
        QVERIFY(!box.title.contains(password));
        // The field to mend has the focus.
        QCOMPARE(focused, kind == QStringLiteral("closed port") || kind == QStringLiteral("no database")
                              ? QStringLiteral("DatabaseEdit")
                              : QStringLiteral("FileEdit"));

        // Nothing kept: not the choice, not the password, not a file.
        QCOMPARE(RememberedText(), QString());
        QVERIFY(!SettingsHold(password));
        QCOMPARE(form_->BookPath(), first_);
        // Receipt 7 is the last of the first book, so 8 shows that the window still counts from it
        // and not from the refused choice.
        QCOMPARE(form_->NextNumber(), QStringLiteral("8"));
        // The notes must be the same byte for byte: trying a file as a book may not write to it.
        QCOMPARE(Bytes(notABook), notes);
        QVERIFY(!QFileInfo::exists(newFile));
        QVERIFY(!form_->windowTitle().contains(password));
    }

    // A book that opens is remembered for the next start (and the batch),
    // and the window, its list, its completions and its About follow it.
    void aChoiceThatOpensIsKeptAndTheWindowFollows_data()
    {
        QTest::addColumn<bool>("existing");
        QTest::newRow("another book") << true;
        QTest::newRow("a new book, once asked") << false;
    }
    void aChoiceThatOpensIsKeptAndTheWindowFollows()
    {
        QFETCH(bool, existing);
        // The new book lies in a folder that does not exist yet, so accepting it also has to make
        // the folder.
        const QString second = Path(existing ? QStringLiteral("segundo.sqlite") : QStringLiteral("novo/livro.sqlite"));
        if (existing)
            MakeBook(second, {Stored(QStringLiteral("41"), QStringLiteral("Segunda Pagadora"))});
        // The list is opened, and seen to hold the first book's one receipt, before the change;
        // what is tested is an open list following the window, not one opened afterwards.
        form_->IssuedReceiptsAction->trigger();
        QVERIFY(form_->IssuedReceiptsWindow());
        QTRY_COMPARE(form_->IssuedReceiptsWindow()->Model()->rowCount(), 1);

        ModalWatcher boxes(ModalWatcher::AnswerQuestionsYes);
        OnModal<BookDialog> answer([&](BookDialog& dialog) {
            Retype(dialog.FileEdit, second);
            QTest::keyClick(dialog.FileEdit, Qt::Key_Enter);
        });
        form_->BookAction->trigger();
        QVERIFY(answer.Ran());
        // Zero in both rows, the one that asks about a new book included: a question answered with
        // yes is not listed here, so any box found would be something else told to the user.
        QCOMPARE(boxes.Boxes().size(), std::size_t(0));

        QCOMPARE(form_->BookPath(), second);
        // The argument is the book to fall back on when none is remembered. It differs from the
        // chosen one, so equality shows that the address came from the settings.
        QCOMPARE(RememberedBook(QStringLiteral("/elsewhere.sqlite")), BookAddress::File(second));
        QVERIFY(QFileInfo::exists(second));
        // The next number is the highest stored plus one, 41 + 1 = 42 for the existing book, and 1
        // for an empty one.
        QCOMPARE(form_->NextNumber(), existing ? QStringLiteral("42") : QStringLiteral("1"));
        // The list shows the new book.
        BookWindow* list = form_->IssuedReceiptsWindow();
        QVERIFY(list);
        QTRY_COMPARE(list->Model()->rowCount(), existing ? 1 : 0);
        // Both books hold one receipt, so the row count alone cannot tell them apart; the payer's
        // name does.
        if (existing)
            QCOMPARE(list->Model()->At(0).receipt.ReceivedFrom, QStringLiteral("Segunda Pagadora"));
        // Completion offers the new book's payers, not the old one's.
        FoldingCompleter* payers = form_->CompleterOf(form_->LabeledEdit3);
        // Polled, since the completions may arrive after the window has already changed books. A
        // new book has no payers, so its list must become empty and not keep the old names.
        QTRY_COMPARE(payers->Texts(), existing ? QStringList{QStringLiteral("Segunda Pagadora")} : QStringList{});
        // The About box names it.
        form_->AboutAction->trigger();
        // The About box is the first one counted, which also confirms that nothing was told in
        // between.
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QVERIFY2(
            boxes.Boxes().back().text.endsWith(QStringLiteral("Livro de recibos: ") + QDir::toNativeSeparators(second)),
            qPrintable(boxes.Boxes().back().text));
        // A window started afresh opens the remembered book.
        TForm1 next;
        // Constructing the window is enough for it to take the remembered address; this one is not
        // shown.
        QCOMPARE(next.BookPath(), second);
    }

    // The server's address in About: the database, the server and the user,
    // never a password (none is ever in the address).
    void aboutNamesAServersBookWithoutSecrets()
    {
        // Never shown, so never connecting.
        TForm1 form;
        // The password is passed beside the address and not inside it, so the text built from the
        // address has no password to show.
        form.SetBook(BookAddress::Parse(QStringLiteral("postgresql://caixa@servidor.escola:6543/recibos")),
                     QStringLiteral("s3gredo"));
        ModalWatcher boxes;
        form.AboutAction->trigger();
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        const QString text = boxes.Boxes().front().text;
        // Only the end of the text is compared, so what the About box says before the book is free
        // to change.
        QVERIFY2(text.endsWith(QStringLiteral("Livro de recibos: recibos em servidor.escola:6543 (usuário caixa)")),
                 qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("s3gredo")));
    }
};

int main(int argc, char** argv)
{
    // The program's own application: its preview window, its error box.
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    // Made after the application, which Qt requires before any widget exists; the windows
    // themselves are opened later, by init and the tests.
    BookChoiceTest test;
    // qExec returns the number of failed tests, so the process exits with 0 only when none failed.
    return QTest::qExec(&test, argc, argv);
}
#include "tst_bookchoice.moc"
