// Tests of the server book's password in the desktop's keyring, and of the
// answers without one that leave the password to libpq's ~/.pgpass.
#include "keyring/Keyring.h"

#include <QDirIterator>
#include <QFile>
#include <QSettings>
#include <QStandardPaths>
#include <QtTest>

namespace {

BookAddress Server(const QString& text)
{
    return BookAddress::Parse(text);
}

// The program's settings (a file on Linux, the registry on Windows) or
// any file under the settings folder hold these bytes.
bool SettingsHold(const QString& secret)
{
    const QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("recibo"),
                             QStringLiteral("recibo"));
    for (const QString& key : settings.allKeys())
        if (settings.value(key).toString().contains(secret))
            return true;
    QDirIterator files(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation), QDir::Files,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly) && file.readAll().contains(secret.toUtf8()))
            return true;
    }
    return false;
}

} // namespace

class TestKeyring : public QObject
{
    Q_OBJECT

    // Run by tst_keyring_desktop beside a keyring of its own; else no
    // keyring service is reachable. Windows always has its Credential
    // Manager (under Wine, the prefix's).
#ifdef Q_OS_WIN
    bool keyring_ = true;
#else
    bool keyring_ = qEnvironmentVariable("RECIBO_TEST_KEYRING") == QStringLiteral("1");
#endif

private slots:
    // Runs once before the other tests, so the bus address is already replaced when the first of
    // them calls the keyring.
    void initTestCase()
    {
        // Never the desktop's own keyring: without the private one, a bus
        // address that leads nowhere.
        if (!keyring_)
            qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/recibo-test-bus");
    }

    // Each row is an address to read with after a password was stored for caixa on servidor, port
    // 5433, database recibos. Only the security setting may differ and still find it.
    void passwordsAreKeptPerServerUserAndDatabase_data()
    {
        QTest::addColumn<QString>("other");
        QTest::addColumn<bool>("shared");

        QTest::newRow("the same address") << "postgresql://caixa@servidor:5433/recibos" << true;
        QTest::newRow("another security") << "postgresql://caixa@servidor:5433/recibos?sslmode=require" << true;
        QTest::newRow("another user") << "postgresql://bursar@servidor:5433/recibos" << false;
        QTest::newRow("another database") << "postgresql://caixa@servidor:5433/outros" << false;
        QTest::newRow("another server") << "postgresql://caixa@escola:5433/recibos" << false;
        // Leaves the port out, which must not be taken for 5433.
        QTest::newRow("another port") << "postgresql://caixa@servidor/recibos" << false;
    }
    void passwordsAreKeptPerServerUserAndDatabase()
    {
        QFETCH(QString, other);
        QFETCH(bool, shared);
        const BookAddress kept = Server(QStringLiteral("postgresql://caixa@servidor:5433/recibos"));
        // Spaces, both kinds of quotes and accented letters must all come back unchanged.
        const QString password = QStringLiteral("s3nh@ 'de' \"teste\" ção");
        const KeyringAnswer stored = Keyring::StorePassword(kept, password);
        const KeyringAnswer read = Keyring::ReadPassword(Server(other));
        // All three calls are made before the first check. A failed check leaves the function at
        // once, and the stored password would then remain for the next row.
        Keyring::ForgetPassword(kept);

        if (!keyring_) {
            QCOMPARE(stored.status, KeyringAnswer::Status::Unavailable);
            QCOMPARE(read.status, KeyringAnswer::Status::Unavailable);
            QVERIFY(!read.problem.isEmpty());
            // The error text may be shown to someone, so it must not contain the password.
            QVERIFY(!stored.problem.contains(password));
            QVERIFY(read.password.isEmpty());
            return;
        }
        QVERIFY2(stored.Ok(), qPrintable(stored.problem));
        // Another user, database, server or port has to give NotFound, not an error and not the
        // stored password.
        QCOMPARE(read.status, shared ? KeyringAnswer::Status::Ok : KeyringAnswer::Status::NotFound);
        QCOMPARE(read.password, shared ? password : QString());
    }

    void forgottenAndReplacedPasswordsAreGone()
    {
        const BookAddress address = Server(QStringLiteral("postgresql://caixa@servidor/recibos"));
        Keyring::StorePassword(address, QStringLiteral("primeira"));
        // The second store replaces the first, so reading gives "segunda".
        Keyring::StorePassword(address, QStringLiteral("segunda"));
        // PasswordFor() returns bare text: a missing password and a missing keyring both come out
        // empty, and only the status from ReadPassword() tells them apart.
        QCOMPARE(Keyring::PasswordFor(address), keyring_ ? QStringLiteral("segunda") : QString());

        QCOMPARE(Keyring::ForgetPassword(address).status,
                 keyring_ ? KeyringAnswer::Status::Ok : KeyringAnswer::Status::Unavailable);
        QCOMPARE(Keyring::ReadPassword(address).status,
                 keyring_ ? KeyringAnswer::Status::NotFound : KeyringAnswer::Status::Unavailable);
        QCOMPARE(Keyring::PasswordFor(address), QString());
        // Forgetting what is not there is no failure.
        QCOMPARE(Keyring::ForgetPassword(address).status,
                 keyring_ ? KeyringAnswer::Status::Ok : KeyringAnswer::Status::Unavailable);
    }

    void aFilesBookHasNoPassword()
    {
        const BookAddress file = BookAddress::File(QStringLiteral("/tmp/recibos.sqlite"));
        // A file book is answered with NotFound in both modes, so the result does not depend on
        // whether a keyring can be reached.
        QCOMPARE(Keyring::StorePassword(file, QStringLiteral("nada")).status, KeyringAnswer::Status::NotFound);
        QCOMPARE(Keyring::ReadPassword(file).status, KeyringAnswer::Status::NotFound);
        QCOMPARE(Keyring::PasswordFor(file), QString());
    }

    void thePasswordIsNeverWrittenToTheSettings()
    {
        // QtKeychain's fallback without a keyring would be a plain settings file.
        const BookAddress address = Server(QStringLiteral("postgresql://caixa@servidor/recibos"));
        const QString password = QStringLiteral("nunca-em-claro-7391");
        // Windows' settings are the user's own registry: the book he
        // remembered is put back.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("recibo"),
                           QStringLiteral("recibo"));
        const QVariant remembered = settings.value(QStringLiteral("book/address"));
        Keyring::StorePassword(address, password);
        RememberBook(address);
        const bool held = SettingsHold(password);
        Keyring::ForgetPassword(address);
        if (remembered.isValid())
            settings.setValue(QStringLiteral("book/address"), remembered);
        else
            settings.remove(QStringLiteral("book/address"));
        QVERIFY(!held);
    }

    // The Credential Manager keeps at most 2 560 bytes a password: a longer
    // one is refused in words, and nothing is kept.
    void aPasswordTooLongForTheStoreIsRefusedInWords()
    {
#ifndef Q_OS_WIN
        QSKIP("the Credential Manager's limit: Windows only");
#endif
        const BookAddress address = Server(QStringLiteral("postgresql://caixa@servidor/longa"));
        const QString password(2561, u'x');
        const KeyringAnswer stored = Keyring::StorePassword(address, password);
        QCOMPARE(stored.status, KeyringAnswer::Status::Failed);
        QVERIFY2(stored.problem.contains(QStringLiteral("longa demais")), qPrintable(stored.problem));
        QVERIFY(!stored.problem.contains(password));
        QCOMPARE(Keyring::ReadPassword(address).status, KeyringAnswer::Status::NotFound);
        const KeyringAnswer longest = Keyring::StorePassword(address, QString(2560, u'x'));
        QVERIFY2(longest.Ok(), qPrintable(longest.problem));
        QCOMPARE(Keyring::PasswordFor(address), QString(2560, u'x'));
        QVERIFY(Keyring::ForgetPassword(address).Ok());
    }
};

QTEST_GUILESS_MAIN(TestKeyring)
#include "tst_keyring.moc"
