// libpq's password file as the program keeps a book's password in it: the
// line libpq reads, the file readable by its owner alone, an earlier line
// for the same book replaced and every other line left as it was.
#include "keyring/PgPass.h"

#include "platform/UserName.h"

#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

namespace {

// An unreadable file gives a marker, not an empty array, so a comparison shows that the file is
// missing or closed to the test, not merely empty.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// WriteOnly truncates and no text mode is set, so the file holds exactly these bytes, with "\r\n"
// and a missing last line end included. A failed check here leaves only this helper: the test is
// marked failed, but its caller runs on.
void Write(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The mask drops the file type and keeps the permission, set-id and sticky bits, so comparing with
// 0600 is exact. A failed stat gives -1, which equals no mode.
int Mode(const QString& path)
{
    // The word struct is needed because stat also names the function called below.
    struct stat status
    {
    };
    return stat(QFile::encodeName(path).constData(), &status) == 0 ? int(status.st_mode & 07777) : -1;
}

} // namespace

class PgPassTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    QString file_;

private slots:
    // Runs before each test and each data row, so the environment, which the whole process shares,
    // starts the same every time. Tests may therefore change PGPASSFILE or PGUSER without putting
    // them back.
    void init()
    {
        QVERIFY(dir_.isValid());
        file_ = dir_.filePath(QStringLiteral("pgpass"));
        // The folder is shared by all the tests, so a file left by the one before must go. When
        // there is none, remove just returns false.
        QFile::remove(file_);
        qputenv("PGPASSFILE", QFile::encodeName(file_));
        // A PGUSER inherited from the shell would take the login's place in the test of an unnamed
        // user.
        qunsetenv("PGUSER");
    }

    void theLineIsTheOneLibpqReads_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("database");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("line");

        // Port 5433 is not PostgreSQL's default, so a line that ignored the address's port would
        // fail here.
        QTest::newRow("plain") << "servidor" << 5433 << "recibos"
                               << "caixa"
                               << "segredo"
                               << "servidor:5433:recibos:caixa:segredo";
        // libpq splits the line at unescaped colons, so each colon or backslash inside a value
        // needs a backslash before it: a\b becomes a\\b, and fe80::1 becomes fe80\:\:1. The colons
        // between the values stay bare.
        QTest::newRow("colons and backslashes escaped everywhere") << "fe80::1" << 5432 << "a\\b"
                                                                   << "c:d"
                                                                   << "e:f\\g"
                                                                   << "fe80\\:\\:1:5432:a\\\\b:c\\:d:e\\:f\\\\g";
        // A host that starts with a slash is a socket folder to libpq; it goes in whole, as
        // slashes need no escape.
        QTest::newRow("a socket folder") << "/var/run/postgresql" << 5432 << "recibos"
                                         << "caixa"
                                         << "s"
                                         << "/var/run/postgresql:5432:recibos:caixa:s";
        QTest::newRow("no host: localhost") << "" << 5432 << "recibos"
                                            << "caixa"
                                            << "s"
                                            << "localhost:5432:recibos:caixa:s";
        QTest::newRow("accents as they are") << "servidor" << 5432 << "recibos"
                                             << "joão"
                                             << "ção"
                                             << "servidor:5432:recibos:joão:ção";
    }
    void theLineIsTheOneLibpqReads()
    {
        QFETCH(QString, host);
        QFETCH(int, port);
        QFETCH(QString, database);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, line);
        // Filled in member by member, so the values reach Line without passing through a URL's own
        // rules for colons, slashes and accents.
        BookAddress address;
        address.kind = BookAddress::Kind::Server;
        address.host = host;
        address.port = port;
        address.database = database;
        address.user = user;
        QCOMPARE(PgPass::Line(address, password), line);
    }

    // Without a user of its own the book connects as libpq does: PGUSER, else the login.
    void anUnnamedUserIsTheOneLibpqConnectsAs()
    {
        // The URL names no port, yet the line must say 5432. The user is cleared after parsing,
        // whatever Parse put there.
        BookAddress address = BookAddress::Parse(QStringLiteral("postgresql://servidor/recibos"));
        address.user.clear();
        QCOMPARE(PgPass::Line(address, QStringLiteral("s")),
                 QStringLiteral("servidor:5432:recibos:%1:s").arg(Platform::LoginName()));
        // Set only after the first comparison, so the same address gives the login first and then
        // PGUSER's name.
        qputenv("PGUSER", "caixa");
        QCOMPARE(PgPass::Line(address, QStringLiteral("s")), QStringLiteral("servidor:5432:recibos:caixa:s"));
    }

    void aNewFileIsTheOwnersAlone()
    {
        const BookAddress address = BookAddress::Parse(QStringLiteral("postgresql://caixa@servidor/recibos"));
        // Keep answers with the problem in words; an empty string means the password was kept.
        QCOMPARE(PgPass::Keep(address, QStringLiteral("segredo")), QString());
        QCOMPARE(Bytes(file_), QByteArray("servidor:5432:recibos:caixa:segredo\n"));
        // On Unix libpq ignores a password file that its group or others can read, so a wider mode
        // would make the kept password useless.
        QCOMPARE(Mode(file_), 0600);
    }

    // The book's earlier line is replaced, by a line first in the file so
    // that a broader one of the user's does not shadow it; comments, other
    // books' lines and their line ends stay, and a readable file is made
    // the owner's alone.
    void anEarlierLineIsReplacedAndTheRestKept()
    {
        const BookAddress address = BookAddress::Parse(QStringLiteral("postgresql://caixa@servidor/recibos"));
        // Each line tries one thing: a comment with a Windows line end, another host, this book's
        // old line with an escaped colon in its password, another user on the same server, and a
        // catch-all with no line end.
        Write(file_, "# meus servidores\r\n"
                     "escola:5432:recibos:caixa:outra\n"
                     "servidor:5432:recibos:caixa:a\\:antiga\n"
                     "servidor:5432:recibos:bursar:dele\n"
                     "*:*:*:*:curinga");
        // Sets 0644 outright, whatever the umask gave, so the 0600 checked below must come from
        // Keep.
        QVERIFY(
            QFile::setPermissions(file_, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
        QCOMPARE(PgPass::Keep(address, QStringLiteral("nova")), QString());
        QCOMPARE(Bytes(file_), QByteArray("servidor:5432:recibos:caixa:nova\n"
                                          "# meus servidores\r\n"
                                          "escola:5432:recibos:caixa:outra\n"
                                          "servidor:5432:recibos:bursar:dele\n"
                                          "*:*:*:*:curinga"));
        QCOMPARE(Mode(file_), 0600);
        // Kept again, the line stays one.
        QCOMPARE(PgPass::Keep(address, QStringLiteral("nova")), QString());
        // A second Keep that added its line without removing the first would count 2 here.
        QCOMPARE(Bytes(file_).count("caixa:nova"), 1);
    }

    void whatCannotBeKeptIsSaidAndChangesNothing_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("problem");

        // An empty file name means the test's own file, which then holds an earlier line. Written
        // as it is, this password would end its line after "duas" and leave "linhas" as a line of
        // its own.
        QTest::newRow("a line break in the password") << QString() << "duas\nlinhas"
                                                      << "quebra de linha";
        // Even root may not create files in sysfs.
        QTest::newRow("a file that cannot be written") << "/sys/recibo-pgpass"
                                                       << "segredo-9931"
                                                       << "não pôde ser gravado";
        // Here the folder is what fails, since /proc takes no new folders, so the message differs
        // from that of a file that cannot be written.
        QTest::newRow("a folder that cannot be made") << "/proc/recibo/pgpass"
                                                      << "segredo-9931"
                                                      << "não pôde ser criada";
    }
    void whatCannotBeKeptIsSaidAndChangesNothing()
    {
        QFETCH(QString, file);
        QFETCH(QString, password);
        QFETCH(QString, problem);
        // For an empty name PGPASSFILE still points where init set it; only the other rows
        // redirect it.
        if (!file.isEmpty())
            qputenv("PGPASSFILE", QFile::encodeName(file));
        else
            Write(file_, "servidor:5432:recibos:caixa:antiga\n");
        const BookAddress address = BookAddress::Parse(QStringLiteral("postgresql://caixa@servidor/recibos"));
        const QString said = PgPass::Keep(address, password);
        QVERIFY2(said.contains(problem), qPrintable(said));
        // The message is meant to be read, so it must not give the password away. The rows'
        // passwords are odd enough not to turn up in a message by chance.
        QVERIFY2(!said.contains(password), qPrintable(said));
        if (file.isEmpty())
            QCOMPARE(Bytes(file_), QByteArray("servidor:5432:recibos:caixa:antiga\n"));
        else
            QVERIFY(!QFile::exists(file));
    }

    void theFileIsNamedAsTheUserKnowsIt()
    {
        // Only names are asked for here, so the .pgpass in the real home folder is neither read
        // nor written.
        qputenv("PGPASSFILE", QFile::encodeName(QDir::home().filePath(QStringLiteral(".pgpass"))));
        QCOMPARE(PgPass::ShownPath(), QStringLiteral("~/.pgpass"));
        // Without the variable, Path falls back to libpq's usual place in the home folder.
        qunsetenv("PGPASSFILE");
        QCOMPARE(PgPass::Path(), QDir::home().filePath(QStringLiteral(".pgpass")));
    }
};

// No test needs a window, so a core application is enough and no display is required.
QTEST_GUILESS_MAIN(PgPassTest)
#include "tst_pgpass.moc"
