// The book's dialog with Windows' Credential Manager (under Wine, the
// prefix's): a server's password typed with "Lembrar a senha" is kept there
// once the book opens, and the next dialog opens the book with it alone.
// Against the throw-away server scripts/windows-test starts on Linux
// (scripts/with-test-server), reached over TCP by Windows' libpq.
#include "bookchoice/BookDialog.h"
#include "keyring/Keyring.h"
#include "tests/support/Retype.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QScopeGuard>
#include <QSettings>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QtTest>

class RememberedPasswordTest : public QObject
{
    Q_OBJECT

    BookAddress server_;
    QByteArray password_;

    // The dialog filled in for the server, as a user types it.
    static void TypeServer(BookDialog& dialog, const BookAddress& server, const QString& password, bool remember)
    {
        dialog.ServerChoice->click();
        Retype(dialog.HostEdit, server.host);
        dialog.PortEdit->setValue(server.port);
        Retype(dialog.DatabaseEdit, server.database);
        Retype(dialog.UserEdit, server.user);
        Retype(dialog.PasswordEdit, password);
        dialog.SecureCheck->setChecked(false); // the test server speaks plain TCP
        dialog.RememberCheck->setChecked(remember);
    }

    static bool Opened(BookDialog& dialog)
    {
        QTest::keyClick(dialog.PasswordEdit, Qt::Key_Return);
        return QTest::qWaitFor([&] { return !dialog.isVisible(); }, 30000) && dialog.result() == QDialog::Accepted;
    }

private slots:
    void initTestCase()
    {
        password_ = qgetenv("PGPASSWORD");
        if (password_.isEmpty() || qEnvironmentVariableIsEmpty("PGHOST"))
            QSKIP("needs a server: scripts/windows-test runs this beside scripts/with-test-server's");
        // The password the dialog opens with is the typed one, or the
        // keyring's: never libpq's own from the environment.
        qunsetenv("PGPASSWORD");
        server_.kind = BookAddress::Kind::Server;
        server_.host = qEnvironmentVariable("PGHOST");
        server_.port = qEnvironmentVariableIntValue("PGPORT");
        server_.database = qEnvironmentVariable("PGDATABASE");
        server_.user = qEnvironmentVariable("PGUSER");
        Keyring::ForgetPassword(server_);
    }

    void cleanupTestCase()
    {
        if (!password_.isEmpty())
            qputenv("PGPASSWORD", password_);
        Keyring::ForgetPassword(server_);
        // The user's own settings on Windows: no remembered book of ours.
        QSettings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("recibo"), QStringLiteral("recibo"))
            .remove(QStringLiteral("book/address"));
    }

    void aPasswordNotToBeRememberedIsNotKept()
    {
        QTemporaryDir dir;
        BookDialog dialog(BookAddress::File(dir.filePath(QStringLiteral("recibos.sqlite"))), nullptr);
        dialog.show();
        TypeServer(dialog, server_, QString::fromLocal8Bit(password_), false);
        QVERIFY(Opened(dialog));
        QCOMPARE(dialog.Chosen(), server_);
        QCOMPARE(Keyring::ReadPassword(server_).status, KeyringAnswer::Status::NotFound);
    }

    void aRememberedPasswordOpensTheBookNextTime()
    {
        QTemporaryDir dir;
        {
            BookDialog dialog(BookAddress::File(dir.filePath(QStringLiteral("recibos.sqlite"))), nullptr);
            dialog.show();
            TypeServer(dialog, server_, QString::fromLocal8Bit(password_), true);
            QVERIFY(Opened(dialog));
        }
        const KeyringAnswer kept = Keyring::ReadPassword(server_);
        QVERIFY2(kept.Ok(), qPrintable(kept.problem));
        QCOMPARE(kept.password, QString::fromLocal8Bit(password_));

        // Nothing typed: the Credential Manager's password opens it.
        BookDialog next(server_, nullptr);
        next.show();
        QVERIFY(next.PasswordEdit->text().isEmpty());
        QVERIFY(Opened(next));
        QCOMPARE(next.Password(), QString::fromLocal8Bit(password_));
    }
};

QTEST_MAIN(RememberedPasswordTest)
#include "tst_rememberedpassword.moc"
