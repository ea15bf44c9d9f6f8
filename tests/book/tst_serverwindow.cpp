// The window on a receipt book on a PostgreSQL server: chosen in "Livro de
// recibos...", opened at start-up without keeping the window waiting, and
// the server going away and coming back while the window is open. Real
// servers: the one scripts/test runs the tests beside, and private clusters
// this test stops and starts.
#include "bookchoice/BookDialog.h"
#include "entry/Unit1.h"
#include "keyring/Keyring.h"
#include "keyring/PgPass.h"
#include "preview/QRPreview.h"
#include "tests/report/PdfText.h"
#include "tests/support/ClickPrint.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/OnModal.h"
#include "tests/support/PrivateServer.h"
#include "tests/support/Retype.h"
#include "tests/support/SoundReceipt.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestServer.h"
#include "toolkit/Application.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QDirIterator>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QtTest>

namespace {

// Saves the window's receipt as PDF from its preview.
void ExportPdf(TForm1& form, const QString& path)
{
    ClickPrint(form, [&](TQRPreview& preview) {
        OnModal<QFileDialog> dialog([&](QFileDialog& shown) { ChooseFileAndAccept(shown, path); });
        preview.findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
    });
}

QStringList Numbers(const BookAddress& address)
{
    ServerLook look(address);
    QStringList numbers;
    for (const QVariant& number : look.Column(QStringLiteral("SELECT number FROM receipts ORDER BY id")))
        numbers << number.toString();
    return numbers;
}

bool SettingsHold(const QString& text)
{
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(text.toUtf8()))
            return true;
    }
    return false;
}

// A server that takes the connection and never says a word, as one behind a
// dead link or a firewall that drops: libpq waits for its connect timeout.
// A relay silent from the start, with nothing behind it.
class SilentServer : public TcpProxy
{
public:
    SilentServer()
        : TcpProxy(BookAddress::Parse(QStringLiteral("postgresql://caixa@127.0.0.1/recibos")), TcpProxy::Mode::Silent)
    {}
};

#ifdef Q_OS_WIN
// Windows' keyring, the Credential Manager, is always there.
constexpr bool AlwaysAKeyring = true;
#else
constexpr bool AlwaysAKeyring = false;
#endif

} // namespace

class ServerWindowTest : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    // Run by tst_serverwindow_keyring beside a keyring of its own; Windows'
    // keyring, the Credential Manager, is always there.
    bool keyring_ = AlwaysAKeyring || qEnvironmentVariable("RECIBO_TEST_KEYRING") == QStringLiteral("1");

    QString Path(const QString& name) const { return dir_->filePath(name); }

private slots:
    void initTestCase()
    {
        // Never the desktop's own keyring: without the private one, a bus
        // address that leads nowhere, so the password is libpq's own
        // (PGPASSWORD) unless typed.
        if (!keyring_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/recibo-test-bus");
    }

    void init()
    {
        QSettings().remove(QStringLiteral("book/address"));
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void cleanup()
    {
        // The windows' completion readings open their books: done before the folder goes.
        QThreadPool::globalInstance()->waitForDone();
        dir_.reset();
        QSettings().remove(QStringLiteral("book/address"));
    }

    // The dialog's server fields, filled as a user would, with OK by Enter.
    void aServersBookIsTriedThenKeptWithoutItsPassword_data()
    {
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("opens");

        QTest::newRow("the right password") << QString::fromLocal8Bit(qgetenv("PGPASSWORD")) << true;
        QTest::newRow("none: libpq finds it itself") << QString() << true;
        QTest::newRow("a wrong password") << QStringLiteral("errada-e-secreta-5512") << false;
    }
    void aServersBookIsTriedThenKeptWithoutItsPassword()
    {
        QFETCH(QString, password);
        QFETCH(bool, opens);
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        const BookAddress server = database.Address();
        const auto forget = qScopeGuard([&] {
            if (keyring_)
                Keyring::ForgetPassword(server);
        });

        const QString file = Path(QStringLiteral("recibos.sqlite"));
        TForm1 form;
        form.SetBookPath(file);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));

        ModalWatcher boxes;
        bool stayed = false;
        OnModal<BookDialog> answer([&](BookDialog& dialog) {
            QTest::keyClick(dialog.ServerChoice, Qt::Key_Space);
            QVERIFY(dialog.ServerChoice->isChecked());
            Retype(dialog.HostEdit, server.host);
            dialog.PortEdit->setValue(server.port);
            Retype(dialog.DatabaseEdit, server.database);
            Retype(dialog.UserEdit, server.user);
            Retype(dialog.PasswordEdit, password);
            QTest::keyClick(dialog.PasswordEdit, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.Trying(), 30000);
            stayed = dialog.isVisible();
            if (stayed)
                dialog.reject();
        });
        form.BookAction->trigger();
        QVERIFY(answer.Ran());
        QCOMPARE(stayed, !opens);
        for (const ModalWatcher::Box& box : boxes.Boxes())
            QVERIFY2(password.isEmpty() || !box.text.contains(password), qPrintable(box.text));
        if (!password.isEmpty())
            QVERIFY(!SettingsHold(password));

        if (!opens) {
            QCOMPARE(boxes.Boxes().size(), std::size_t(1));
            QVERIFY2(boxes.Boxes().front().text.contains(QStringLiteral("recusou a senha")),
                     qPrintable(boxes.Boxes().front().text));
            QCOMPARE(form.BookPath(), file);
            QCOMPARE(QSettings().value(QStringLiteral("book/address")).toString(), QString());
            // Nothing was made on the server.
            QCOMPARE(ServerLook(server).Column(QStringLiteral("SELECT count(*) FROM pg_tables WHERE schemaname = "
                                                              "'public'")),
                     QVariantList{0});
            return;
        }
        if (keyring_) {
            // With a keyring, a typed password is kept there without a word.
            QCOMPARE(boxes.Boxes().size(), std::size_t(0));
            if (!password.isEmpty())
                QCOMPARE(Keyring::ReadPassword(server).password, password);
        } else {
            // Without one, it is the user's to keep in ~/.pgpass.
            QCOMPARE(boxes.Boxes().size(), std::size_t(password.isEmpty() ? 0 : 1));
            if (!password.isEmpty())
                QVERIFY2(boxes.Boxes().front().text.contains(QStringLiteral("~/.pgpass")),
                         qPrintable(boxes.Boxes().front().text));
        }
        QCOMPARE(form.CurrentBook(), server);
        QCOMPARE(RememberedBook(file), server);

        // The window issues on the server now.
        FillSound(form, QStringLiteral("501"));
        ExportPdf(form, Path(QStringLiteral("recibo.pdf")));
        QCOMPARE(ReadPdf(Path(QStringLiteral("recibo.pdf"))).pages, 1);
        QCOMPARE(Numbers(server), QStringList{QStringLiteral("501")});
        QCOMPARE(form.NextNumber(), QStringLiteral("502"));
        // About names the server's book.
        form.AboutAction->trigger();
        QVERIFY2(boxes.Boxes().back().text.endsWith(QStringLiteral("Livro de recibos: ") + server.Display()),
                 qPrintable(boxes.Boxes().back().text));
    }

    // With a keyring, the password typed in the dialog is kept there, and
    // the next start opens the server with it alone: libpq has none.
    void theKeyringKeepsThePasswordForTheNextStart()
    {
        if (!keyring_)
            QSKIP("needs a keyring: tst_serverwindow_keyring runs this beside one of its own");
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        const BookAddress server = database.Address();
        const QByteArray password = qgetenv("PGPASSWORD");
        QVERIFY(!password.isEmpty());
        qunsetenv("PGPASSWORD");
        const auto restore = qScopeGuard([&] {
            qputenv("PGPASSWORD", password);
            Keyring::ForgetPassword(server);
        });

        ModalWatcher boxes;
        {
            TForm1 form;
            form.SetBookPath(Path(QStringLiteral("recibos.sqlite")));
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            OnModal<BookDialog> answer([&](BookDialog& dialog) {
                dialog.ServerChoice->click();
                Retype(dialog.HostEdit, server.host);
                dialog.PortEdit->setValue(server.port);
                Retype(dialog.DatabaseEdit, server.database);
                Retype(dialog.UserEdit, server.user);
                Retype(dialog.PasswordEdit, QString::fromLocal8Bit(password));
                QTest::keyClick(dialog.PasswordEdit, Qt::Key_Return);
                QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
            });
            form.BookAction->trigger();
            QVERIFY(answer.Ran());
            QCOMPARE(form.CurrentBook(), server);
        }
        QCOMPARE(boxes.Boxes().size(), std::size_t(0));
        QCOMPARE(Keyring::ReadPassword(server).password, QString::fromLocal8Bit(password));
        QVERIFY(!SettingsHold(QString::fromLocal8Bit(password)));

        TForm1 next;
        next.show();
        QTRY_COMPARE(next.LabeledEdit1->placeholderText(), QStringLiteral("1"));
        QCOMPARE(next.CurrentBook(), server);
        QCOMPARE(boxes.Boxes().size(), std::size_t(0));

        // The export, a process of its own, takes the remembered book and
        // the keyring's password too.
        QProcess exporting;
        exporting.start(QStringLiteral(RECIBO_PROGRAM),
                        {QStringLiteral("--export"), Path(QStringLiteral("livro.csv"))});
        QVERIFY2(exporting.waitForFinished(60000), qPrintable(exporting.errorString()));
        QVERIFY2(exporting.exitStatus() == QProcess::NormalExit && exporting.exitCode() == 0,
                 exporting.readAllStandardError().constData());
        QVERIFY(QFileInfo::exists(Path(QStringLiteral("livro.csv"))));
    }

    // Without a keyring, a password typed with "Lembrar a senha" is offered
    // to libpq's own file: Sim keeps it there, the owner's alone, and the
    // next start opens the server with it and nothing else. Not to be
    // remembered, it is neither asked about nor kept.
    void withoutAKeyringThePasswordGoesToPgpassWhenAsked_data()
    {
        QTest::addColumn<bool>("remember");
        QTest::newRow("remembered") << true;
        QTest::newRow("not remembered") << false;
    }
    void withoutAKeyringThePasswordGoesToPgpassWhenAsked()
    {
        QFETCH(bool, remember);
        if (keyring_)
            QSKIP("with a keyring the password goes there");
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        const BookAddress server = database.Address();
        const QByteArray password = qgetenv("PGPASSWORD");
        QVERIFY(!password.isEmpty());
        const QString passFile = Path(QStringLiteral("pgpass"));
        qunsetenv("PGPASSWORD");
        qputenv("PGPASSFILE", QFile::encodeName(passFile));
        const auto restore = qScopeGuard([&] {
            qputenv("PGPASSWORD", password);
            qunsetenv("PGPASSFILE");
        });

        QStringList asked;
        QTimer answer;
        answer.setInterval(5);
        QPointer<QMessageBox> last;
        connect(&answer, &QTimer::timeout, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || box == last)
                return;
            last = box;
            asked << box->text();
            (box->button(QMessageBox::Yes) ? box->button(QMessageBox::Yes) : box->button(QMessageBox::Ok))->click();
        });
        answer.start();
        {
            TForm1 form;
            form.SetBookPath(Path(QStringLiteral("recibos.sqlite")));
            form.show();
            QVERIFY(QTest::qWaitForWindowActive(&form));
            OnModal<BookDialog> dialog([&](BookDialog& shown) {
                shown.ServerChoice->click();
                Retype(shown.HostEdit, server.host);
                shown.PortEdit->setValue(server.port);
                Retype(shown.DatabaseEdit, server.database);
                Retype(shown.UserEdit, server.user);
                Retype(shown.PasswordEdit, QString::fromLocal8Bit(password));
                QVERIFY(shown.RememberCheck->isChecked());
                if (!remember)
                    QTest::keyClick(shown.RememberCheck, Qt::Key_Space);
                QTest::keyClick(shown.PasswordEdit, Qt::Key_Return);
                QTRY_VERIFY_WITH_TIMEOUT(!shown.isVisible(), 30000);
            });
            form.BookAction->trigger();
            QVERIFY(dialog.Ran());
            QCOMPARE(form.CurrentBook(), server);
        }
        if (!remember) {
            QCOMPARE(asked, QStringList());
            QVERIFY(!QFileInfo::exists(passFile));
            return;
        }
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked[0].contains(QStringLiteral("Guardar a senha em ") + passFile), qPrintable(asked[0]));
        QVERIFY(!asked[0].contains(QString::fromLocal8Bit(password)));
        QCOMPARE(QFileInfo(passFile).permissions(),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QFile file(passFile);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(file.readAll()), PgPass::Line(server, QString::fromLocal8Bit(password)) + u'\n');

        // libpq finds it there: the next start opens the server's book.
        TForm1 next;
        next.show();
        QTRY_COMPARE_WITH_TIMEOUT(next.LabeledEdit1->placeholderText(), QStringLiteral("1"), 30000);
        QCOMPARE(next.CurrentBook(), server);
        QCOMPARE(asked.size(), 1);
    }

    // The book chosen last is the next start's, opened once the window is up.
    void theWindowStartsOnTheRememberedServer()
    {
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        {
            ReceiptStore store(database.Address());
            Receipt receipt;
            receipt.Number = QStringLiteral("41");
            receipt.Value = QStringLiteral("100");
            receipt.ValueCentavos = 10000;
            receipt.ReceivedFrom = QStringLiteral("Pagadora do Servidor");
            store.Record(receipt);
        }
        RememberBook(database.Address());
        ModalWatcher boxes;
        TForm1 form;
        form.show();
        // The proposal and the completion come from the server's book.
        QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("42"));
        QCOMPARE(form.CurrentBook(), database.Address());
        QCOMPARE(boxes.Boxes().size(), std::size_t(0));
    }

    // A password the server refuses at start-up (changed there since) is
    // told, and the book's dialog asks for it where it is typed.
    void aPasswordRefusedAtStartUpIsAskedFor()
    {
        const TestDatabase database;
        if (!database.Problem().isEmpty())
            QSKIP(qPrintable(database.Problem()));
        const QString right = QString::fromLocal8Bit(qgetenv("PGPASSWORD"));
        TForm1 form;
        form.SetBook(database.Address(), QStringLiteral("a-antiga-3310"));
        ModalWatcher boxes;
        QString focused;
        OnModal<BookDialog> answer([&](BookDialog& dialog) {
            QTRY_VERIFY(dialog.isActiveWindow());
            focused = dialog.focusWidget() ? dialog.focusWidget()->objectName() : QString();
            QTest::keyClicks(dialog.PasswordEdit, right);
            QTest::keyClick(dialog.PasswordEdit, Qt::Key_Return);
            QTRY_VERIFY_WITH_TIMEOUT(!dialog.isVisible(), 30000);
        });
        form.show();
        QTRY_VERIFY_WITH_TIMEOUT(answer.Ran(), 30000);
        QCOMPARE(focused, QStringLiteral("PasswordEdit"));
        QVERIFY(!boxes.Boxes().empty());
        QVERIFY2(boxes.Boxes().front().text.contains(QStringLiteral("recusou a senha")),
                 qPrintable(boxes.Boxes().front().text));
        for (const ModalWatcher::Box& box : boxes.Boxes())
            QVERIFY(!box.text.contains(QStringLiteral("a-antiga-3310")) && !box.text.contains(right));
        // The book is open with the password typed.
        QTRY_COMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("1"));
        QCOMPARE(form.CurrentBook(), database.Address());
    }

    // A server that does not answer: the window is up and working while it
    // waits, says so once it gives up, and issues nothing without its book.
    void aServerThatDoesNotAnswerKeepsNoOneWaiting()
    {
        SilentServer silent;
        QVERIFY(silent.Port() > 0);
        TForm1 form;
        form.SetBook(silent.Address());
        ModalWatcher boxes;
        // The window's own events go on while the connection waits: a timer
        // of the window's finds the server's client still waiting.
        bool sawWaiting = false;
        QTimer tick;
        tick.setInterval(50);
        connect(&tick, &QTimer::timeout, this, [&] {
            if (boxes.Boxes().empty() && silent.HasWaitingClient())
                sawWaiting = true;
        });
        form.show();
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        tick.start();
        QTRY_VERIFY_WITH_TIMEOUT(!boxes.Boxes().empty(), 30000);
        tick.stop();
        QVERIFY(sawWaiting);
        QVERIFY2(boxes.Boxes().front().text.startsWith(QStringLiteral("O servidor do livro de recibos não responde")),
                 qPrintable(boxes.Boxes().front().text));

        // The number field says why it proposes nothing.
        QCOMPARE(form.LabeledEdit1->placeholderText(), QStringLiteral("sem livro: servidor fora do ar"));
        // Nothing is issued without the book: one box says why.
        FillSound(form, QStringLiteral("7"));
        ExportPdf(form, Path(QStringLiteral("sem-livro.pdf")));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("sem-livro.pdf"))));
        QCOMPARE(boxes.Boxes().size(), std::size_t(2));
        QCOMPARE(boxes.Boxes().back().objectName, QStringLiteral("RetryBox"));
        QVERIFY2(boxes.Boxes().back().text.startsWith(
                     QStringLiteral("O recibo não foi emitido: o livro de recibos não pôde registrá-lo, e nada foi "
                                    "impresso nem gravado.\n\nO servidor do livro de recibos não responde")),
                 qPrintable(boxes.Boxes().back().text));
    }

    // A server that does not answer, tried in the dialog: the dialog waits
    // for it without keeping the user waiting, Esc still cancels, and what
    // comes of the try afterwards is neither told nor kept.
    void aSilentServerTriedInTheDialogCanBeCancelled()
    {
        SilentServer silent;
        QVERIFY(silent.Port() > 0);
        const QString file = Path(QStringLiteral("recibos.sqlite"));
        TForm1 form;
        form.SetBookPath(file);
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ModalWatcher boxes;
        bool waiting = false;
        bool waitedForOk = false;
        OnModal<BookDialog> answer([&](BookDialog& dialog) {
            dialog.ServerChoice->click();
            Retype(dialog.HostEdit, QStringLiteral("127.0.0.1"));
            dialog.PortEdit->setValue(silent.Port());
            Retype(dialog.DatabaseEdit, QStringLiteral("recibos"));
            Retype(dialog.PasswordEdit, QStringLiteral("nao-guardar-9931"));
            QTest::keyClick(dialog.PasswordEdit, Qt::Key_Return);
            QVERIFY(dialog.Trying());
            QVERIFY(dialog.StatusLabel->isVisible());
            // The try reaches the server and waits there, the dialog's events going on.
            QTRY_VERIFY(silent.HasWaitingClient());
            waiting = dialog.Trying();
            // Enter again does not try twice.
            QTest::keyClick(dialog.PasswordEdit, Qt::Key_Return);
            waitedForOk = !dialog.Buttons->button(QDialogButtonBox::Ok)->isEnabled();
            QTest::keyClick(dialog.PasswordEdit, Qt::Key_Escape);
        });
        form.BookAction->trigger();
        QVERIFY(answer.Ran());
        QVERIFY(waiting);
        QVERIFY(waitedForOk);
        // The try ends by itself, afterwards.
        QVERIFY(QThreadPool::globalInstance()->waitForDone(30000));
        QCoreApplication::processEvents();
        QCOMPARE(boxes.Boxes().size(), std::size_t(0));
        QCOMPARE(form.BookPath(), file);
        QCOMPARE(QSettings().value(QStringLiteral("book/address")).toString(), QString());
        QVERIFY(!SettingsHold(QStringLiteral("nao-guardar-9931")));
    }

    // The server stopped while the window is open: the receipt is not
    // issued, and one box says why; once the server is back, the same
    // receipt is recorded and written without a word, and nothing recorded
    // before is lost.
    void theServerGoneAndBackWhileTheWindowIsOpen()
    {
        PrivateServer server;
        if (!server.Problem().isEmpty())
            QSKIP(qPrintable(server.Problem()));
        TForm1 form;
        form.SetBook(server.Address());
        form.show();
        QVERIFY(QTest::qWaitForWindowActive(&form));
        ModalWatcher boxes;

        FillSound(form, QStringLiteral("1"));
        ExportPdf(form, Path(QStringLiteral("um.pdf")));
        QCOMPARE(boxes.Boxes().size(), std::size_t(0));
        QCOMPARE(Numbers(server.Address()), QStringList{QStringLiteral("1")});

        QVERIFY2(server.Stop(), qPrintable(server.Problem()));
        FillSound(form, QStringLiteral("2"));
        ExportPdf(form, Path(QStringLiteral("dois.pdf")));
        QVERIFY(!QFileInfo::exists(Path(QStringLiteral("dois.pdf"))));
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QCOMPARE(boxes.Boxes().front().objectName, QStringLiteral("RetryBox"));
        QVERIFY2(boxes.Boxes().front().text.startsWith(
                     QStringLiteral("O recibo não foi emitido: o livro de recibos não pôde registrá-lo, e nada foi "
                                    "impresso nem gravado.\n\nO servidor do livro de recibos não responde")),
                 qPrintable(boxes.Boxes().front().text));

        // Back: the same receipt, as typed, is issued now.
        QVERIFY2(server.Start(), qPrintable(server.Problem()));
        ExportPdf(form, Path(QStringLiteral("dois.pdf")));
        QCOMPARE(ReadPdf(Path(QStringLiteral("dois.pdf"))).pages, 1);
        QCOMPARE(boxes.Boxes().size(), std::size_t(1));
        QCOMPARE(Numbers(server.Address()), (QStringList{QStringLiteral("1"), QStringLiteral("2")}));
    }
};

int main(int argc, char** argv)
{
    // The program's own application: its preview window, its error box.
    TApplication application(argc, argv);
    // Qt's own file dialogs, which a test drives (Windows' native ones it cannot).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
    ServerWindowTest test;
    return QTest::qExec(&test, argc, argv);
}
#include "tst_serverwindow.moc"
