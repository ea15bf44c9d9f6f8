// Tests of reading, showing and remembering where the receipt book is.
#include "bookaddress/BookAddress.h"

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

// Drives BookAddress without a window or a server: texts go through Parse, and the results are
// checked field by field, as shown to the user, as a keyring key and as a remembered setting. The
// two table-driven tests take their rows from the _data slot of the same name, which Qt Test runs
// first. Parse reports a bad server address by throwing EAddressError, so the refusal tests read
// the exception's message. Only the last test touches stored settings, and it prepares their place
// before reading or writing any.
class TestBookAddress : public QObject
{
    Q_OBJECT

private slots:
    void serverAddressesAreRead_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("sslMode");

        QTest::newRow("everything") << "postgresql://caixa@servidor.escola:6543/recibos?sslmode=require"
                                    << "servidor.escola" << 6543 << "recibos"
                                    << "caixa"
                                    << "require";
        // What the text leaves out has a fixed reading: no port gives 5432, while a missing user
        // or sslmode stays an empty string.
        QTest::newRow("default port and user") << "postgresql://10.0.0.5/livro"
                                               << "10.0.0.5" << 5432 << "livro"
                                               << ""
                                               << "";
        QTest::newRow("short scheme") << "postgres://ana@db/recibos"
                                      << "db" << 5432 << "recibos"
                                      << "ana"
                                      << "";
        QTest::newRow("scheme in capitals") << "PostgreSQL://db/recibos"
                                            << "db" << 5432 << "recibos"
                                            << ""
                                            << "";
        // Nothing between the second and third slash leaves the host empty, yet the port is still
        // 5432.
        QTest::newRow("local socket") << "postgresql:///recibos"
                                      << "" << 5432 << "recibos"
                                      << ""
                                      << "";
        // The brackets only separate the address's own colons from the port's; the host is kept
        // without them.
        QTest::newRow("IPv6") << "postgresql://[::1]:5433/recibos"
                              << "::1" << 5433 << "recibos"
                              << ""
                              << "";
        // The socket folder comes in the host parameter, with %2F read back as a slash, while the
        // user and the port still come from before the path: "ana@:5499" gives ana, no host of its
        // own, and 5499.
        QTest::newRow("socket folder")
            << "postgresql://ana@:5499/recibos?host=%2Fvar%2Frun%2Fpostgresql&sslmode=disable"
            << "/var/run/postgresql" << 5499 << "recibos"
            << "ana"
            << "disable";
        // Escapes are decoded as UTF-8: %C3%A3 becomes the single letter ã, and %20 a space.
        QTest::newRow("escaped names") << "postgresql://jo%C3%A3o@db/recibos%202026"
                                       << "db" << 5432 << "recibos 2026"
                                       << "joão"
                                       << "";
    }
    void serverAddressesAreRead()
    {
        QFETCH(QString, text);
        const BookAddress address = BookAddress::Parse(text);
        QVERIFY(address.IsServer());
        QFETCH(QString, host);
        QCOMPARE(address.host, host);
        QFETCH(int, port);
        QCOMPARE(address.port, port);
        QFETCH(QString, database);
        QCOMPARE(address.database, database);
        QFETCH(QString, user);
        QCOMPARE(address.user, user);
        QFETCH(QString, sslMode);
        QCOMPARE(address.sslMode, sslMode);
        // What is kept in the settings reads back as the same book.
        QCOMPARE(BookAddress::Parse(address.ToText()), address);
    }

    void badServerAddressesAreRefusedWithoutEchoingThem_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("says");

        QTest::newRow("password") << "postgresql://caixa:segredo123@db/recibos"
                                  << "a senha não vai no endereço";
        QTest::newRow("no database") << "postgresql://db"
                                     << "falta o nome do banco";
        // A second slash in the path is not taken as part of a database's name, so "a/b" gets the
        // same message as no name at all.
        QTest::newRow("nested path") << "postgresql://db/a/b"
                                     << "falta o nome do banco";
        QTest::newRow("other parameter") << "postgresql://db/recibos?options=-c%20x%3Dy"
                                         << "só aceita os parâmetros sslmode e host";
        // Here db already names the host, so a socket folder beside it is refused even though /tmp
        // is a folder's path.
        QTest::newRow("host parameter beside a host") << "postgresql://db/recibos?host=%2Ftmp"
                                                      << "só aceita a pasta do socket";
        // No host stands before the path this time, but "outro" is a plain name and not a folder's
        // path, so the same message answers.
        QTest::newRow("host parameter not a folder") << "postgresql:///recibos?host=outro"
                                                     << "só aceita a pasta do socket";
        QTest::newRow("sslmode unknown") << "postgresql://db/recibos?sslmode=sometimes"
                                         << "não é um modo";
        // 70000 is above 65535, the highest TCP port.
        QTest::newRow("port out of range") << "postgresql://db:70000/recibos"
                                           << "não é válid";
        QTest::newRow("malformed") << "postgresql://db:port/recibos"
                                   << "não é válido";
    }
    void badServerAddressesAreRefusedWithoutEchoingThem()
    {
        QFETCH(QString, text);
        QFETCH(QString, says);
        try {
            BookAddress::Parse(text);
            // Reached only when Parse returns without throwing; QFAIL then records the failure and
            // leaves the test.
            QFAIL("accepted");
        } catch (const EAddressError& error) {
            const QString message = QString::fromStdString(error.what());
            // The expected words are only a part of the message, so the text around them may
            // change without breaking a row.
            QVERIFY2(message.contains(says), qPrintable(message));
            QVERIFY2(!message.contains(QStringLiteral("segredo123")), qPrintable(message));
        }
    }

    void aPathIsAFile()
    {
        // Text without a server's scheme is taken as a file, and a relative name is made absolute
        // against the current folder, so the book does not depend on where a later start happens.
        const BookAddress address = BookAddress::Parse(QStringLiteral("livro.sqlite"));
        QVERIFY(!address.IsServer());
        QCOMPARE(address.path, QDir::current().absoluteFilePath(QStringLiteral("livro.sqlite")));
        // As the user reads it: C:\\... on Windows.
        QCOMPARE(address.Display(), QDir::toNativeSeparators(address.path));
    }

    void displayNamesTheServerAndNeverAPassword()
    {
        const BookAddress address = BookAddress::Parse(QStringLiteral("postgresql://caixa@db:6543/recibos"));
        QCOMPARE(address.Display(), QStringLiteral("recibos em db:6543 (usuário caixa)"));
        // With no host the text says "neste computador", and the port is named only when it is not
        // 5432, as the next case shows with 5433. A socket folder is not shown.
        QCOMPARE(BookAddress::Parse(QStringLiteral("postgresql:///recibos")).Display(),
                 QStringLiteral("recibos neste computador"));
        QCOMPARE(BookAddress::Parse(QStringLiteral("postgresql://ana@:5433/recibos?host=/run/postgresql")).Display(),
                 QStringLiteral("recibos neste computador, porta 5433 (usuário ana)"));
    }

    void theKeyringKeyIgnoresTheSecurityAsked()
    {
        const auto plain = BookAddress::Parse(QStringLiteral("postgresql://caixa@db/recibos"));
        const auto secure = BookAddress::Parse(QStringLiteral("postgresql://caixa@db/recibos?sslmode=verify-full"));
        // A password kept under this key is still found after sslmode changes; another user on the
        // same server and database gets a different key.
        QCOMPARE(plain.KeyringKey(), secure.KeyringKey());
        QVERIFY(plain.KeyringKey() != BookAddress::Parse(QStringLiteral("postgresql://ana@db/recibos")).KeyringKey());
    }

    void theChoiceIsRememberedForTheNextStart()
    {
        QTemporaryDir config;
        QVERIFY(config.isValid());
        // Set before this test makes any QSettings: on Unix, Qt takes the user's settings folder
        // from this variable, so the test writes in the temporary folder and not in the user's own
        // settings.
        qputenv("XDG_CONFIG_HOME", config.path().toLocal8Bit());
#ifdef Q_OS_WIN
        // Windows keeps settings in the user's registry, not in a folder.
        QSettings written(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("recibo"),
                          QStringLiteral("recibo"));
        // The registry outlasts the run, so an address left there would defeat the first
        // comparison, which needs nothing remembered.
        written.clear();
#else
        QSettings written(config.path() + QStringLiteral("/recibo/recibo.conf"), QSettings::IniFormat);
#endif
        // With nothing remembered, the path passed in becomes the book.
        QCOMPARE(RememberedBook(QStringLiteral("/tmp/padrao.sqlite")),
                 BookAddress::File(QStringLiteral("/tmp/padrao.sqlite")));

        const auto server = BookAddress::Parse(QStringLiteral("postgresql://caixa@db/recibos?sslmode=require"));
        RememberBook(server);
        QCOMPARE(RememberedBook(QStringLiteral("/tmp/padrao.sqlite")), server);
        // Brings in what RememberBook wrote through another QSettings object before the value is
        // read here.
        written.sync();
        QCOMPARE(written.value(QStringLiteral("book/address")).toString(), server.ToText());

        // A setting edited by hand into nonsense is as if unset.
        written.setValue(QStringLiteral("book/address"), QStringLiteral("postgresql://db"));
        written.sync();
        QCOMPARE(RememberedBook(QStringLiteral("/tmp/padrao.sqlite")),
                 BookAddress::File(QStringLiteral("/tmp/padrao.sqlite")));
    }
};

QTEST_GUILESS_MAIN(TestBookAddress)
#include "tst_bookaddress.moc"
