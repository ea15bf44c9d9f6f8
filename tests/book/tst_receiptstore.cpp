// The receipt book's store on real SQLite files in a temporary folder, and again on a real PostgreSQL server.

#include "book/ReceiptModel.h"
#include "book/ReceiptStore.h"
#include "numbering/Numbering.h"
#include "platform/FileAccess.h"
#include "tests/support/BookHolder.h"
#include "tests/support/IssueNext.h"
#include "tests/support/Leftovers.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TestRuns.h"
#include "tests/support/TestServer.h"
#include "tests/support/Unprivileged.h"

#include <QCoreApplication>
#include <QFile>
#include <QMutex>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>

#include <time.h>

namespace {

// A child that records a receipt, says so, and waits to be killed.
const char* const RecordAndWait = "--record-and-wait";
// A child that records receipts numbered PREFIX0, PREFIX1, ... and says
// on standard error what failed: another copy of the program on the book.
const char* const RecordMany = "--record-many";

// Brazil's time, as the C library reads TZ: by its zone's name, or (Windows'
// library, which knows no names) by its rule, three hours behind UTC.
#ifdef Q_OS_WIN
const char* const BrazilZone = "BRT3";
#else
const char* const BrazilZone = "America/Sao_Paulo";
#endif

// The text 1.500,00 and the 150000 centavos agree here, but many tests change the centavos alone:
// the store sorts, totals and finds values by them, and keeps the text as it came. IssuedAt is
// left unset, and Record then stamps the present moment.
Receipt Sample(const QString& number = QStringLiteral("42"), const QString& payer = QStringLiteral("Fulano de Tal"))
{
    Receipt r;
    r.Number = number;
    r.Value = QStringLiteral("1.500,00");
    r.ValueCentavos = 150000;
    r.ReceivedFrom = payer;
    r.PayerAddress = QStringLiteral("Rua das Flores, 10");
    r.AmountInWords = QStringLiteral("Um Mil, e Quinhentos Reais.");
    r.Reference = QStringLiteral("Aluguel de dezembro");
    r.City = QStringLiteral("São Paulo");
    r.Date = QStringLiteral("20 de dezembro de 2026");
    r.Issuer = QStringLiteral("Maria Souza");
    r.IssuerId = QStringLiteral("529.982.247-25");
    r.IssuerAddress = QStringLiteral("Av. Brasil, 2");
    return r;
}

// A file that cannot be opened gives a text of its own and not an empty array, so that a
// comparison does not take it for an empty file.
QByteArray Bytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// A second look at the book that goes around the store, as outside tools do.
class Outside
{
public:
    explicit Outside(const QString& path) { OpenFile(path); }
    // Fills either name_, for a file, or server_, for a server, and the other methods choose their
    // way by which one is set. A failed QVERIFY returns only from this constructor, though the
    // test is marked as failed.
    explicit Outside(const BookAddress& address)
    {
        if (!address.IsServer()) {
            OpenFile(address.path);
            return;
        }
        server_ = std::make_unique<ServerLook>(address);
        QVERIFY2(server_->Problem().isEmpty(), qPrintable(server_->Problem()));
    }
    ~Outside()
    {
        // Qt wants no query or database object left on a connection when it is removed. Column and
        // Exec make theirs as locals or temporaries, so none remains by now. A look at a server
        // has no name here.
        if (!name_.isEmpty())
            QSqlDatabase::removeDatabase(name_);
    }

    // Gives the first column of each row. A query that fails gives the single value <failed>, so
    // that a test expecting no rows does not pass on an error.
    QVariantList Column(const QString& sql)
    {
        if (server_)
            return server_->Column(sql);
        QVariantList values;
        QSqlQuery query(QSqlDatabase::database(name_));
        if (!query.exec(sql))
            return {QStringLiteral("<failed>")};
        while (query.next())
            values << query.value(0);
        return values;
    }

    // Says whether the statement worked instead of failing the test, because some tests want a
    // refusal, such as a lock that must already be taken.
    bool Exec(const QString& sql)
    {
        return server_ ? server_->Exec(sql) : QSqlQuery(QSqlDatabase::database(name_)).exec(sql);
    }

private:
    void OpenFile(const QString& path)
    {
        // Connection names are shared by the whole process, and adding one under a name in use
        // replaces the earlier connection. Two looks may be open at once, as in
        // anOldBookWithRepeatedNumbersIsReportedNotAltered, so each gets a number.
        name_ = QStringLiteral("outside-%1").arg(++count_);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name_);
        db.setDatabaseName(path);
        QVERIFY(db.open());
    }

    static inline int count_ = 0;
    QString name_;
    std::unique_ptr<ServerLook> server_;
};

// A book as an older version of the program left it: its schema step by
// step up to version, with one receipt of each number, none voided.
void OldBook(const QString& path, int version, const std::vector<const char*>& numbers)
{
    const QString name = QStringLiteral("old-book");
    {
        // The block ends the life of db and query before removeDatabase is called below; the
        // connection's name is then free for the next old book.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery query(db);
        // The table as it stood without number_key and search_text, which the store has to add and
        // fill for the receipts already there when it opens the book.
        QVERIFY(query.exec(QStringLiteral(
            "CREATE TABLE receipts (id INTEGER PRIMARY KEY, number TEXT NOT NULL, value_text TEXT NOT NULL, "
            "value_centavos INTEGER, amount_words TEXT NOT NULL, payer TEXT NOT NULL, payer_address TEXT NOT NULL, "
            "reference TEXT NOT NULL, city TEXT NOT NULL, date_text TEXT NOT NULL, issuer TEXT NOT NULL, "
            "issuer_id TEXT NOT NULL, issuer_address TEXT NOT NULL, issued_at TEXT NOT NULL, reprints INTEGER NOT "
            "NULL DEFAULT 0, voided_at TEXT, void_reason TEXT)")));
        QVERIFY(query.exec(QStringLiteral("CREATE INDEX receipts_number ON receipts (number)")));
        // The index's first part is 0 for a number made of digits alone and 1 for any other, the
        // empty one included: 10 gets 0 and A-1 gets 1, so digits come ahead of texts.
        if (version >= 2)
            QVERIFY(query.exec(QStringLiteral(
                "CREATE INDEX receipts_number_order ON receipts ((CASE WHEN (number <> '' AND number NOT GLOB "
                "'*[^0-9]*') THEN 0 ELSE 1 END), number)")));
        // Receipt n is paid by João da Conceição n and issued on day n of December 2026; the
        // counter moves on only in the second use. Days are padded to two digits, as times kept as
        // text sort rightly only so. A list of more than 31 numbers would write days that do not
        // exist.
        int day = 1;
        for (const char* number : numbers) {
            QVERIFY(query.prepare(QStringLiteral(
                "INSERT INTO receipts (number, value_text, value_centavos, amount_words, payer, payer_address, "
                "reference, city, date_text, issuer, issuer_id, issuer_address, issued_at) VALUES (?, '10,00', 1000, "
                "'Dez Reais.', ?, '', 'Aluguel', 'São Paulo', '1 de dezembro de 2026', 'Maria', '', '', ?)")));
            query.addBindValue(QString::fromLatin1(number));
            query.addBindValue(QStringLiteral("João da Conceição %1").arg(day));
            query.addBindValue(QStringLiteral("2026-12-%1T12:00:00.000Z").arg(day++, 2, 10, QChar(u'0')));
            QVERIFY(query.exec());
        }
        QVERIFY(query.exec(QStringLiteral("PRAGMA user_version = %1").arg(version)));
    }
    QSqlDatabase::removeDatabase(name);
}

QStringList Numbers(const std::vector<StoredReceipt>& rows)
{
    QStringList numbers;
    for (const StoredReceipt& row : rows)
        numbers << row.receipt.Number;
    return numbers;
}

} // namespace

// What only a file has (its bytes, its folder, SQLite's own tools) is not
// asked of a server.
#define FILE_ONLY()                                                                                                    \
    do {                                                                                                               \
        if (server_)                                                                                                   \
            QSKIP("a matter of the file alone");                                                                       \
    } while (false)

// Each test, and each row of its data, starts without a book: init() makes a fresh database in the
// server's run, and cleanup() empties the folder in both. Within one test Path() and Book() keep
// giving the same place, and tests rely on that to close a book and open it again, or to open it
// twice at once.
class ReceiptStoreTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;
    const bool server_;
    // Null in the run on files; Book() reads it only when server_ is set. It is made anew in
    // init() and let go in cleanup(), after the test's own stores are closed.
    std::unique_ptr<TestDatabase> database_;
    // The book's file, for what only a file has.
    QString Path() const { return dir_.filePath(QStringLiteral("recibos.sqlite")); }
    // The test's book on this run's engine: the file, or a fresh database of
    // its own on the test server.
    BookAddress Book() const { return server_ ? database_->Address() : BookAddress::File(Path()); }

public:
    explicit ReceiptStoreTest(bool server) : server_(server) {}

private slots:
    void init()
    {
        QVERIFY(dir_.isValid());
        if (server_) {
            // When there is no server to test on, the tests of this run are skipped with the
            // reason TestDatabase gives, not failed.
            database_ = std::make_unique<TestDatabase>();
            if (!database_->Problem().isEmpty())
                QSKIP(qPrintable(database_->Problem()));
        }
    }
    void cleanup()
    {
        database_.reset();
        // Every test starts from an empty folder.
        QDir folder(dir_.path());
        // Hidden files are listed too, since books in the making and unfinished PDFs have names
        // that begin with a dot. Pipes are not listed without QDir::System, so a test that makes
        // one has to remove it itself.
        for (const QString& name : folder.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
            // Some tests take the right to write away from a file or a folder. It is given back
            // first, because a folder without it cannot be emptied, and what stayed would be found
            // by the next test.
            QFile::setPermissions(folder.filePath(name), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFileInfo(folder.filePath(name)).isDir() ? QDir(folder.filePath(name)).removeRecursively()
                                                     : QFile::remove(folder.filePath(name));
        }
    }

    // Another program looking at the place while the book is made (a batch
    // asked to begin one there, which takes an empty file for no book and
    // replaces it) finds nothing, or a whole book: never an empty file. The
    // hidden file it was made in is gone, and the book has the permissions
    // of any new file of the user's.
    void aNewBookIsNeverSeenHalfMade()
    {
        FILE_ONLY();
        // Shared with the watcher thread, hence atomic; seen is a text and goes under a mutex
        // instead.
        std::atomic<bool> stop = false;
        std::atomic<int> looks = 0;
        QString seen;
        QMutex seenMutex;
        QStringList paths;
        for (int book = 0; book < 20; ++book)
            paths << dir_.filePath(QStringLiteral("novo-%1.sqlite").arg(book));
        std::thread watcher([&] {
            // The watcher goes round all twenty paths while the books are being made. A path that
            // does not open yet is passed over, as finding nothing there is allowed.
            while (!stop) {
                for (const QString& path : paths) {
                    QFile file(path);
                    if (!file.open(QIODevice::ReadOnly))
                        continue;
                    ++looks;
                    // A whole book begins with these 16 bytes, the last of them a NUL, which is
                    // why the length is given. An empty or barely begun file reads as something
                    // else and is noted with its size.
                    if (file.read(16) != QByteArray("SQLite format 3\0", 16)) {
                        const QMutexLocker lock(&seenMutex);
                        seen = path + QStringLiteral(": %1 bytes").arg(file.size());
                    }
                }
            }
        });
        for (const QString& path : paths) {
            ReceiptStore store(path);
            store.Record(Sample(QStringLiteral("1")));
        }
        // The watcher must be stopped and joined before seen is read below without the lock.
        stop = true;
        watcher.join();
        // If the watcher never opened a book, finding no fault would prove nothing.
        QVERIFY(looks > 0);
        QVERIFY2(seen.isEmpty(), qPrintable(seen));
        QStringList names = QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden);
        // The books and the companions SQLite keeps beside them begin with novo-. A file left from
        // the making begins with a dot, so it would stay in the list and fail the comparison.
        names.removeIf([](const QString& name) { return name.startsWith(QStringLiteral("novo-")); });
        QCOMPARE(names, QStringList());
        // An ordinary file made by the same user in the same folder shows which permissions a new
        // file gets here, whatever the user's settings are.
        QFile plain(dir_.filePath(QStringLiteral("plain")));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        QCOMPARE(QFileInfo(paths.front()).permissions(), plain.permissions());
    }

    // What a program killed while making a new book left beside it goes
    // when the next one is made there: only files of that exact name, with
    // their companions, that no live process holds and that are older than
    // the process; a program killed while holding one lets it go.
    void aKilledMakersHiddenBookGoesWithTheNextBook()
    {
        FILE_ONLY();
        const QDir folder(dir_.path());
        const QString path = folder.filePath(QStringLiteral("livro.sqlite"));
        // The name a book in the making has: a dot, the book's name, -novo- and six characters.
        // The one with -wal after it is its companion and has to go with it.
        const QString killed = OldFile(folder, QStringLiteral(".livro.sqlite-novo-Ab12Cd"));
        OldFile(folder, QStringLiteral(".livro.sqlite-novo-Ab12Cd-wal"));
        const QString held = OldFile(folder, QStringLiteral(".livro.sqlite-novo-Held01"));
        // Each of these misses the pattern in one point: five characters at the end, seven of
        // them, no dot in front, another book's name, and no -novo-. All five must stay.
        const QStringList kept{OldFile(folder, QStringLiteral(".livro.sqlite-novo-Ab12C")),
                               OldFile(folder, QStringLiteral(".livro.sqlite-novo-Ab12Cde")),
                               OldFile(folder, QStringLiteral("livro.sqlite-novo-Ab12Cd")),
                               OldFile(folder, QStringLiteral(".outro.sqlite-novo-Ab12Cd")),
                               OldFile(folder, QStringLiteral(".livro.sqlite-Ab12Cd"))};
        // Being written now by a program that holds no lock.
        QFile fresh(folder.filePath(QStringLiteral(".livro.sqlite-novo-Fresh1")));
        QVERIFY(fresh.open(QIODevice::WriteOnly));
        fresh.close();
        // Another process holds this one, so it stays although its name and age would let it go.
        BookHolder writer(held);
        QVERIFY2(writer.Started(), qPrintable(writer.Problem()));

        // The store is a temporary and is closed at the end of the statement; the sweep has
        // happened by then, as part of making the new book.
        ReceiptStore(path).Record(Sample(QStringLiteral("1")));
        QVERIFY(!QFileInfo::exists(killed));
        QVERIFY(!QFileInfo::exists(killed + QStringLiteral("-wal")));
        QVERIFY(QFileInfo::exists(held));
        QVERIFY(fresh.exists());
        for (const QString& name : kept)
            QVERIFY2(QFileInfo::exists(name), qPrintable(name));

        // With its holder dead, the file is like any other left behind. The book itself is removed
        // as well, because the sweep comes with the making of a book and not with the opening of
        // one that exists.
        writer.Kill();
        QVERIFY(QFile::remove(path));
        ReceiptStore(path).Record(Sample(QStringLiteral("1")));
        QVERIFY(!QFileInfo::exists(held));
        QVERIFY(fresh.exists());
    }

    void createsTheBookWithItsFolder()
    {
        FILE_ONLY();
        // Neither a nor a/b exists yet: the store makes the folders on the way to the book.
        const QString path = dir_.filePath(QStringLiteral("a/b/recibos.sqlite"));
        {
            ReceiptStore store(path);
            QCOMPARE(store.Path(), path);
            QVERIFY(!store.ReadOnly());
            store.EnsureWritable();
        }
        QVERIFY(QFileInfo(path).isFile());
        // Opened after the store is closed, so what is read is what the file holds and not what
        // the store remembers.
        Outside outside(path);
        QCOMPARE(outside.Column(QStringLiteral("PRAGMA user_version")), QVariantList{ReceiptStore::SchemaVersion});
        QCOMPARE(outside.Column(QStringLiteral("PRAGMA journal_mode")), QVariantList{QStringLiteral("wal")});
        // The names outside tools and the accountant's scripts read.
        QStringList columns;
        for (const QVariant& name : outside.Column(QStringLiteral("SELECT name FROM pragma_table_info('receipts')")))
            columns << name.toString();
        QCOMPARE(columns,
                 (QStringList{"id", "number", "value_text", "value_centavos", "amount_words", "payer", "payer_address",
                              "reference", "city", "date_text", "issuer", "issuer_id", "issuer_address", "issued_at",
                              "reprints", "voided_at", "void_reason", "number_key", "search_text"}));
        // The last two the store keeps for itself: not exported.
        QCOMPARE(ReceiptStore::ColumnNames(), columns.mid(0, columns.size() - 2));
        // Joins the list of indexes with the columns of each. receipts_number_order is left out
        // because an index on an expression has no column name to give. number_key is there
        // through receipts_active_number, whose text is checked below.
        QStringList indexed;
        for (const QVariant& name : outside.Column(QStringLiteral(
                 "SELECT il.name FROM pragma_index_list('receipts') AS l, pragma_index_info(l.name) AS il "
                 "WHERE l.name <> 'receipts_number_order' ORDER BY il.name")))
            indexed << name.toString();
        QCOMPARE(indexed, (QStringList{"issued_at", "number_key", "payer", "value_centavos"}));
        // The folded texts' trigrams, which a search for a part of a word reads.
        QCOMPARE(outside.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'receipts_search'")),
                 QVariantList{QStringLiteral("receipts_search")});
        // The index covers only receipts that are not voided: two of those with one number_key are
        // refused by SQLite itself, while a voided receipt leaves its number free to be issued
        // again.
        QCOMPARE(outside.Column(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'receipts_active_number'")),
                 QVariantList{QStringLiteral("CREATE UNIQUE INDEX receipts_active_number ON receipts (number_key) "
                                             "WHERE voided_at IS NULL")});
        // And the index of the number's order, which the list sorts by.
        QCOMPARE(outside.Column(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND name = "
                                               "'receipts_number_order'")),
                 QVariantList{QStringLiteral("receipts_number_order")});
    }

    // A book of the first version gets the index of the number's order when
    // opened, and keeps every receipt.
    void aFirstVersionBookIsBroughtUpToDate()
    {
        FILE_ONLY();
        const QString path = Path();
        // The numbers are given out of order, with a text among them, so that the list below shows
        // the numeric order, 2 before 10 and A-1 last, and not the order they were written in.
        OldBook(path, 1, {"10", "2", "A-1"});
        ReceiptStore store(path);
        QVERIFY(!store.ReadOnly());
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Number, false}, 0, 10)), (QStringList{"2", "10", "A-1"}));
        // Counted, totalled and searched as a new book is.
        QCOMPARE(store.Summarize({}).count, 3);
        // Three receipts of 1000 centavos each, as OldBook writes them.
        QCOMPARE(store.Summarize({}).totalCentavos, 3000);
        // Only the second payer is João da Conceição 2. He is found without accents, so the
        // searched texts were filled in for the receipts that were there before.
        QCOMPARE(store.List({QStringLiteral("conceicao 2"), {}, {}}, {}, 0, 10).size(), std::size_t(1));
        Outside outside(path);
        QCOMPARE(outside.Column(QStringLiteral("PRAGMA user_version")), QVariantList{ReceiptStore::SchemaVersion});
        QCOMPARE(outside.Column(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = "
                                               "'receipts_number_order'")),
                 QVariantList{1});
    }

    void anEmptyFileBecomesABook()
    {
        FILE_ONLY();
        // A file of no bytes is a place where a book may be made, unlike the files with other
        // content in whatIsNoBookIsLeftAsItWas, which are refused.
        QFile file(Path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.close();
        ReceiptStore store(Path());
        QVERIFY(store.Record(Sample()) > 0);
    }

    void recordKeepsTheExactTexts_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("accents") << QStringLiteral("João Conceição, 2ª via, nº 5 – €");
        QTest::newRow("sql") << QStringLiteral("'); DROP TABLE receipts;--");
        QTest::newRow("wildcards") << QStringLiteral("50% _off_ \\ [a]");
        QTest::newRow("lines and quotes") << QStringLiteral("linha 1\nlinha \"2\"\r\n\ttab");
        QTest::newRow("empty") << QString();
        QTest::newRow("outside the BMP") << QStringLiteral("𝄞 \U0001F600");
    }

    void recordKeepsTheExactTexts()
    {
        QFETCH(QString, text);
        // One text goes into the number, the payer, the reference, the issuer's address and the
        // value, so every case tries several columns at once.
        Receipt r = Sample(text, text);
        r.Reference = text;
        r.IssuerAddress = text;
        // A receipt without centavos is stored with NULL in value_centavos, which the look from
        // outside confirms at the end.
        r.ValueCentavos.reset();
        r.Value = text;
        // The stored time has milliseconds and nothing finer, so the lower bound is taken one
        // millisecond early.
        const QDateTime before = QDateTime::currentDateTimeUtc().addMSecs(-1);
        qint64 id = 0;
        {
            ReceiptStore store(Book());
            id = store.Record(r);
            const std::optional<StoredReceipt> stored = store.Find(id);
            QVERIFY(stored);
            QVERIFY(stored->receipt.SameTexts(r));
            QVERIFY(!stored->receipt.ValueCentavos);
            QVERIFY(stored->receipt.IssuedAt >= before && stored->receipt.IssuedAt <= QDateTime::currentDateTimeUtc());
            QCOMPARE(stored->receipt.IssuedAt.timeSpec(), Qt::UTC);
            QCOMPARE(stored->reprints, 0);
            QVERIFY(!stored->voidedAt.isValid());
            // Found literally, wildcards and all.
            if (!text.isEmpty())
                QCOMPARE(Numbers(store.List({text, {}, {}}, {}, 0, 10)), QStringList{text});
        }
        // The store is closed by now; a second connection reads the texts from the book, so a
        // change made on writing and undone on reading would show here.
        Outside outside(Book());
        QCOMPARE(outside.Column(QStringLiteral("SELECT payer FROM receipts")), QVariantList{text});
        QCOMPARE(outside.Column(QStringLiteral("SELECT COUNT(*) FROM receipts WHERE value_centavos IS NULL")),
                 QVariantList{1});
    }

    void issuedAtIsIsoUtc()
    {
        Receipt r = Sample();
        // 21:30 three hours behind UTC is 00:30 of the next day in UTC, so both the hour and the
        // date change. Written with a fixed width, milliseconds and a Z, these times sort as texts
        // in the order of time.
        r.IssuedAt = QDateTime(QDate(2026, 12, 20), QTime(21, 30), QTimeZone(-3 * 3600));
        {
            ReceiptStore store(Book());
            store.Record(r);
        }
        Outside outside(Book());
        QCOMPARE(outside.Column(QStringLiteral("SELECT issued_at FROM receipts")),
                 QVariantList{QStringLiteral("2026-12-21T00:30:00.000Z")});
        QCOMPARE(outside.Column(QStringLiteral("SELECT value_centavos FROM receipts")), QVariantList{150000});
    }

    void searchFindsTextsLiterally_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        QTest::newRow("percent") << "50%" << QStringList{"3"};
        // In a LIKE pattern an underscore stands for any one character, so an unescaped a_b would
        // also find axb. The test records receipts of a payer axb for this case and still expects
        // number 5 alone.
        QTest::newRow("underscore") << "a_b" << QStringList{"5"};
        QTest::newRow("backslash") << "c\\d" << QStringList{"6"};
        QTest::newRow("quote") << "'); DROP" << QStringList{"4"};
        // Both spellings are found, the newer receipt first, as the default order has it.
        QTest::newRow("payer, any case") << "fulano" << QStringList{"2", "1"};
        QTest::newRow("number") << "7/2026" << QStringList{"7/2026"};
        QTest::newRow("reference") << "condomínio" << QStringList{"2"};
        QTest::newRow("nothing") << "zzz" << QStringList{};
        QTest::newRow("accents aside") << "condominio" << QStringList{"2"};
        QTest::newRow("payer without accents") << "joao" << QStringList{"8"};
        QTest::newRow("cedilla and tilde") << "conceicao" << QStringList{"8"};
        // The city of every receipt here is São Paulo as well, as Sample gives it, yet only number
        // 8 is found, through its reference: the city is not among the searched texts.
        QTest::newRow("reference without accents") << "sao paulo" << QStringList{"8"};
        QTest::newRow("accents and capitals searched") << "JOÃO DA CONCEIÇÃO" << QStringList{"8"};
    }

    void searchFindsTextsLiterally()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        ReceiptStore store(Book());
        const QStringList payers{"Fulano", "FULANO", "Loja 50% off", "'); DROP TABLE receipts;--",
                                 "a_b",    "c\\d",   "Beltrano",     "João da Conceição"};
        // The receipt at index i has number i + 1, except the one at index 6, whose number is
        // 7/2026, and is issued on day i + 1 of January. That fixes the order in which the cases
        // expect their numbers.
        for (int i = 0; i < payers.size(); ++i) {
            Receipt r = Sample(i == 6 ? QStringLiteral("7/2026") : QString::number(i + 1), payers[i]);
            r.Reference = i == 1   ? QStringLiteral("Taxa de condomínio")
                          : i == 7 ? QStringLiteral("Aluguel em São Paulo")
                                   : QStringLiteral("Aluguel");
            r.IssuedAt = QDateTime(QDate(2026, 1, 1 + i), QTime(12, 0), Qt::UTC);
            store.Record(r);
            if (search == "a_b")
                store.Record(Sample(QStringLiteral("x%1").arg(i), QStringLiteral("axb")));
        }
        const std::vector<StoredReceipt> rows = store.List({search, {}, {}}, {}, 0, 100);
        QCOMPARE(Numbers(rows), found);
        // The count comes from a query of its own, so it is compared with the list for each
        // search.
        QCOMPARE(store.Summarize({search, {}, {}}).count, found.size());
    }

    // A value as typed finds the receipts of that value, beside the texts
    // that hold it.
    void searchFindsAValueAsTyped_data()
    {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QStringList>("found");
        // A point followed by three digits marks thousands: 2.350 is 235000 centavos, the value of
        // receipts 1 and 3, listed with the newer first.
        QTest::newRow("with thousands") << "2.350" << QStringList{"3", "1"};
        QTest::newRow("digits only") << "2350" << QStringList{"3", "1"};
        QTest::newRow("with centavos") << "2.350,00" << QStringList{"3", "1"};
        QTest::newRow("with the currency") << "R$ 2.350,00" << QStringList{"3", "1"};
        // One digit after the comma is tenths: 2.350,5 is 235050 centavos, which only receipt 2
        // has.
        QTest::newRow("one centavo digit") << "2.350,5" << QStringList{"2"};
        QTest::newRow("another value") << "2.351" << QStringList{};
        // Found in two ways: 99 reais is 9900 centavos, the value of receipt 4, and the reference
        // of receipt 5 holds the text 99.
        QTest::newRow("in a reference too") << "99" << QStringList{"5", "4"};
        // A point followed by two digits is neither thousands nor centavos, and no text holds it,
        // so nothing is found.
        QTest::newRow("no value") << "2.35" << QStringList{};
    }

    void searchFindsAValueAsTyped()
    {
        QFETCH(QString, search);
        QFETCH(QStringList, found);
        ReceiptStore store(Book());
        const std::vector<qint64> values{235000, 235050, 235000, 9900, 100};
        for (std::size_t i = 0; i < values.size(); ++i) {
            Receipt r = Sample(QString::number(i + 1), QStringLiteral("Fulano"));
            // Only the centavos change: the value's text stays 1.500,00 in all five receipts, so
            // what the values find comes from value_centavos.
            r.ValueCentavos = values[i];
            r.Reference = i == 4 ? QStringLiteral("Parcela 99") : QStringLiteral("Aluguel");
            r.IssuedAt = QDateTime(QDate(2026, 1, 1 + int(i)), QTime(12, 0), Qt::UTC);
            store.Record(r);
        }
        QCOMPARE(Numbers(store.List({search, {}, {}}, {}, 0, 100)), found);
        QCOMPARE(store.Summarize({search, {}, {}}).count, found.size());
    }

    // A text found in many receipts is read along the list's order, one in
    // few through the index, a short one along the rows: the same receipts
    // either way, in the same order, page after page.
    void aSearchFindsTheSameHoweverManyHoldIt()
    {
        ReceiptStore store(Book());
        std::vector<Receipt> many;
        // Rows 7, 1007 and so on up to 5007 belong to Conceição, six in all, and the other 5994 to
        // Fulano, so the searches below meet both a text nearly everywhere and one that is rare.
        for (int i = 0; i < 6000; ++i) {
            Receipt r = Sample(QString::number(i + 1), i % 1000 == 7 ? QStringLiteral("Conceição %1").arg(i)
                                                                     : QStringLiteral("Fulano %1").arg(i));
            // Only 97 different hours serve 6000 receipts, so some sixty share each time. The
            // order among equals then matters: if it were not fixed, a row could appear on two
            // pages or on none.
            r.IssuedAt = QDateTime(QDate(2020, 1, 1), QTime(12, 0), Qt::UTC).addSecs(qint64(i % 97) * 3600);
            many.push_back(r);
        }
        store.RecordAll(many);
        // In turn: a text in nearly every receipt, one in six, one of two letters, too short to
        // hold a trigram, one in a single receipt, and one in none.
        for (const QString& search : {QStringLiteral("fulano"), QStringLiteral("CONCEICAO"), QStringLiteral("ão"),
                                      QStringLiteral("o 1007"), QStringLiteral("nada assim")}) {
            const QString folded = search.toLower().replace(QStringLiteral("ã"), QStringLiteral("a"));
            const QString wanted = folded == QStringLiteral("ao") ? QStringLiteral("ao") : folded;
            QStringList expected;
            std::vector<const Receipt*> sorted;
            for (const Receipt& r : many) {
                QString text = r.ReceivedFrom.toLower();
                text.replace(QStringLiteral("ç"), QStringLiteral("c"))
                    .replace(QStringLiteral("ã"), QStringLiteral("a"));
                // The expected rows are worked out here without the store. The separator between
                // number and payer keeps a search from matching across the end of one and the
                // beginning of the other.
                if ((r.Number + u'\x1f' + text).contains(wanted))
                    sorted.push_back(&r);
            }
            std::stable_sort(sorted.begin(), sorted.end(), [&](const Receipt* a, const Receipt* b) {
                // Both pointers point into many, so the larger one is the row recorded later: the
                // newest time comes first and, among equal times, the last recorded.
                return a->IssuedAt != b->IssuedAt ? a->IssuedAt > b->IssuedAt : a > b;
            });
            for (const Receipt* r : sorted)
                expected << r->Number;
            QStringList listed;
            // Reads page after page until one is not full. The 5994 receipts of fulano come as
            // eight pages of 700 and a last one of 394; a page with nothing in it would end the
            // loop as well.
            for (qint64 offset = 0;; offset += 700) {
                const std::vector<StoredReceipt> page = store.List({search, {}, {}}, {}, offset, 700);
                listed += Numbers(page);
                if (page.size() < 700)
                    break;
            }
            QCOMPARE(listed, expected);
            QCOMPARE(store.Summarize({search, {}, {}}).count, expected.size());
        }
    }

    void listSortsFiltersAndTotals()
    {
        ReceiptStore store(Book());
        struct Row
        {
            const char* number;
            const char* payer;
            qint64 centavos;
            QDate day;
        };
        // Payers, values and days are each in a different order from the numbers, so that no sort
        // can pass by giving back the order of recording.
        const Row rows[] = {{"1", "Carla", 10000, {2026, 3, 1}},
                            {"2", "Ana", 250050, {2026, 3, 15}},
                            {"3", "Bruno", 99, {2026, 4, 2}},
                            {"4", "Dora", 700, {2026, 4, 30}}};
        std::vector<qint64> ids;
        for (const Row& row : rows) {
            Receipt r = Sample(QString::fromLatin1(row.number), QString::fromLatin1(row.payer));
            r.ValueCentavos = row.centavos;
            // Midday local time stays on its day in every time zone's view.
            r.IssuedAt = QDateTime(row.day, QTime(12, 0)).toUTC();
            ids.push_back(store.Record(r));
        }
        Receipt noNumber = Sample(QStringLiteral("5"), QStringLiteral("Eva"));
        // Receipt 5 has no centavos: it is listed and counted, adds nothing to a total, and comes
        // last when the largest values come first.
        noNumber.ValueCentavos.reset();
        noNumber.IssuedAt = QDateTime(QDate(2026, 5, 1), QTime(12, 0)).toUTC();
        store.Record(noNumber);
        // Receipt 2 has the largest value, so a total that took in a voided receipt would be far
        // off.
        store.Void(ids[1], QStringLiteral("valor errado"));

        QCOMPARE(Numbers(store.List({}, {}, 0, 100)), (QStringList{"5", "4", "3", "2", "1"}));
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Payer, false}, 0, 100)), (QStringList{"2", "3", "1", "4", "5"}));
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Value, true}, 0, 100)), (QStringList{"2", "1", "4", "3", "5"}));
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Status, true}, 0, 100)).front(), QStringLiteral("2"));
        // Starting after the first row and taking two, the ascending order 1, 2, 3, 4, 5 gives 2
        // and 3.
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Number, false}, 1, 2)), (QStringList{"2", "3"}));

        const ReceiptFilter march{{}, QDate(2026, 3, 1), QDate(2026, 3, 31)};
        QCOMPARE(Numbers(store.List(march, {}, 0, 100)), (QStringList{"2", "1"}));
        // The voided receipt is listed and counted, but its value is not in the total.
        QCOMPARE(store.Summarize(march).count, 2);
        QCOMPARE(store.Summarize(march).totalCentavos, 10000);
        // Receipt 3 was issued on 2 April itself. It is found both by the filter that begins on
        // that day and by the one that ends on it, so both ends belong to the range. The total is
        // 99 plus 700, and receipt 5 adds nothing.
        const ReceiptFilter fromApril{{}, QDate(2026, 4, 2), {}};
        QCOMPARE(Numbers(store.List(fromApril, {}, 0, 100)), (QStringList{"5", "4", "3"}));
        QCOMPARE(store.Summarize(fromApril).totalCentavos, 799);
        const ReceiptFilter untilApril2{{}, {}, QDate(2026, 4, 2)};
        QCOMPARE(Numbers(store.List(untilApril2, {}, 0, 100)), (QStringList{"3", "2", "1"}));
        QCOMPARE(store.Summarize({}).count, 5);
        QCOMPARE(store.Summarize({}).totalCentavos, 10000 + 99 + 700);
    }

    void numbersSortInTheirNumericOrder_data()
    {
        QTest::addColumn<bool>("descending");
        QTest::addColumn<QStringList>("expected");
        // Digits compare by their value, with zeros in front ignored: 007 stands between 2 and 9,
        // 0012 between 10 and 13, and the number of twenty digits after 100. After them come the
        // empty number and the texts, compared character by character, which puts A-10 before A-2.
        const QStringList ascending{"2", "007",  "9",  "10", "0012", "13", "100", "12345678901234567890",
                                    "",  "A-10", "A-2"};
        QStringList reversed = ascending;
        std::reverse(reversed.begin(), reversed.end());
        QTest::newRow("ascending") << false << ascending;
        QTest::newRow("descending") << true << reversed;
    }

    // Sorted by number, 2 comes before 10, in the list and in its batches.
    void numbersSortInTheirNumericOrder()
    {
        QFETCH(bool, descending);
        QFETCH(QStringList, expected);
        ReceiptStore store(Book());
        for (const char* number :
             {"100", "A-2", "9", "0012", "", "12345678901234567890", "10", "007", "A-10", "2", "13"})
            store.Record(Sample(QString::fromLatin1(number)));
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Number, descending}, 0, 100)), expected);
        // Four rows after the first three must be the same slice of the whole order, or a list
        // read page by page would skip or repeat numbers.
        QCOMPARE(Numbers(store.List({}, {ReceiptOrder::Number, descending}, 3, 4)), expected.mid(3, 4));

        // The model does not hold the store: it sends its questions as jobs, and each job here is
        // run on the test's own store.
        ReceiptModel model(AtOnce([&](const auto& job) { job(store); }));
        model.sort(ReceiptModel::NumberColumn, descending ? Qt::DescendingOrder : Qt::AscendingOrder);
        QStringList shown;
        for (int row = 0; row < model.rowCount(); ++row)
            shown << model.index(row, ReceiptModel::NumberColumn).data().toString();
        QCOMPARE(shown, expected);
    }

    void theModelFetchesABatchAtATimeAndCountsAll()
    {
        ReceiptStore store(Book());
        std::vector<Receipt> many;
        for (int i = 0; i < 600; ++i) {
            // Numbers and values run from 0 to 599. Every hundredth receipt is Raro's, which makes
            // six, and the other 594 are Comum's.
            Receipt r = Sample(QString::number(i), i % 100 == 0 ? QStringLiteral("Raro") : QStringLiteral("Comum"));
            r.ValueCentavos = i;
            many.push_back(r);
        }
        store.RecordAll(many);
        // Relies on a new book giving ids from 1 upward in the order of recording, so id 1 is
        // number 0 and id 2 is number 1.
        store.Void(1, QStringLiteral("x")); // number 0, value 0
        store.Void(2, QStringLiteral("x")); // number 1, value 1

        ReceiptModel model(AtOnce([&](const auto& job) { job(store); }));
        QCOMPARE(model.rowCount(), ReceiptModel::Batch);
        QVERIFY(model.canFetchMore({}));
        // At once where the book keeps its count, right after the rows elsewhere.
        QTRY_COMPARE(model.Summary().count, 600);
        // The values 0 to 599 add up to 179700. The two voided receipts take away 0 and 1, which
        // leaves 179699.
        const qint64 all = 599 * 600 / 2 - 1;
        QCOMPARE(model.Summary().totalCentavos, all);
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 600);

        // A big search's first rows come at once; its count and total
        // right after them.
        QSignalSpy counted(&model, &ReceiptModel::SummaryChanged);
        // The signal spy is set up just before this call, so it counts only what this filter
        // brings about: the summary changes twice, and the second time the count is there.
        model.SetFilter({QStringLiteral("comum"), {}, {}});
        QCOMPARE(model.rowCount(), ReceiptModel::Batch);
        QVERIFY(model.canFetchMore({}));
        QCOMPARE(model.SummaryText(), QStringLiteral("Contando os recibos..."));
        QTRY_COMPARE(counted.size(), 2);
        QCOMPARE(model.Summary().count, 594);
        // Raro's receipts are worth 0, 100, 200, 300, 400 and 500 centavos, so Comum's come to
        // 179699 less 1500, which is 178199. The voided number 1 is among the 594 counted, but its
        // value was already left out.
        QCOMPARE(model.Summary().totalCentavos, all - (100 + 200 + 300 + 400 + 500));
        while (model.canFetchMore({}))
            model.fetchMore({});
        QCOMPARE(model.rowCount(), 594);

        // A short list is counted from its rows, as the store would count it.
        model.SetFilter({QStringLiteral("raro"), {}, {}});
        // Six rows are fewer than one batch, so the model holds the whole list and has nothing
        // more to fetch. Its own sum must then follow the store's rule for voided receipts.
        QCOMPARE(model.rowCount(), 6);
        QVERIFY(!model.canFetchMore({}));
        QCOMPARE(model.Summary().count, store.Summarize(model.Filter()).count);
        QCOMPARE(model.Summary().totalCentavos, store.Summarize(model.Filter()).totalCentavos);
        QCOMPARE(model.Summary().totalCentavos, 100 + 200 + 300 + 400 + 500);

        model.sort(ReceiptModel::NumberColumn, Qt::AscendingOrder);
        // The filter for Raro is still on, so the first two rows are numbers 0 and 100. The first
        // was voided at the start of the test, the second was not.
        QCOMPARE(model.index(0, ReceiptModel::NumberColumn).data().toString(), QStringLiteral("0"));
        QCOMPARE(model.index(0, ReceiptModel::StatusColumn).data().toString(), QStringLiteral("Cancelado"));
        QCOMPARE(model.index(1, ReceiptModel::StatusColumn).data().toString(), QStringLiteral("Emitido"));
    }

    void reprintsAndVoids()
    {
        ReceiptStore store(Book());
        const qint64 id = store.Record(Sample());
        store.CountReprint(id);
        store.CountReprint(id);
        QCOMPARE(store.Find(id)->reprints, 2);
        QCOMPARE(store.Summarize({}).count, 1);
        QVERIFY(store.ActiveWithNumber(QStringLiteral("42")));
        QCOMPARE(store.ActiveWithNumber(QStringLiteral("42"))->id, id);

        store.Void(id, QStringLiteral("emitido por engano"));
        const StoredReceipt voided = *store.Find(id);
        QVERIFY(voided.voidedAt.isValid());
        QCOMPARE(voided.voidReason, QStringLiteral("emitido por engano"));
        QVERIFY(!store.ActiveWithNumber(QStringLiteral("42")));
        // Voiding twice is an error and changes nothing: the reason given the first time is still
        // there below.
        QVERIFY_THROWS_EXCEPTION(EBookError, store.Void(id, QStringLiteral("de novo")));
        QCOMPARE(store.Find(id)->voidReason, QStringLiteral("emitido por engano"));
        // An id that no receipt has is an error, not a count that silently goes nowhere.
        QVERIFY_THROWS_EXCEPTION(EBookError, store.CountReprint(id + 100));

        // A later receipt with the same number is the one found.
        // The number of a voided receipt is free again, once.
        const qint64 second = store.Record(Sample());
        QCOMPARE(store.ActiveWithNumber(QStringLiteral("42"))->id, second);
        // The voided receipt does not hold 42 any more but the second one does, so a third is
        // refused. The count below stays at two: the voided one and its successor.
        QVERIFY_THROWS_EXCEPTION(EBookError, store.Record(Sample()));
        QVERIFY(!store.ActiveWithNumber(QStringLiteral("43")));
        QCOMPARE(store.Summarize({}).count, 2);
    }

    // One number however it is written: the book takes it once among the
    // receipts that are not voided, and says who has it and what is free.
    void aNumberIsIssuedOnceHoweverWritten_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("taken");
        QTest::newRow("same text") << "42"
                                   << "42" << true;
        QTest::newRow("leading zeros") << "42"
                                       << "042" << true;
        // Spaces around a number and zeros in front of it are both set aside before comparing, so
        // 0042 and 42 between spaces are one number.
        QTest::newRow("spaces around") << "0042"
                                       << " 42 " << true;
        QTest::newRow("zero") << "0"
                              << "000" << true;
        QTest::newRow("text trimmed") << "A-1"
                                      << " A-1" << true;
        // Zeros are dropped only from a number made of digits alone. Within a text such as A-01
        // they count as typed.
        QTest::newRow("text as typed inside") << "A-1"
                                              << "A-01" << false;
        QTest::newRow("text case as typed") << "A-1"
                                            << "a-1" << false;
        QTest::newRow("another number") << "42"
                                        << "420" << false;
        // A blank number is no number, so several receipts may go without one.
        QTest::newRow("blank numbers clash with none") << ""
                                                       << " " << false;
    }

    void aNumberIsIssuedOnceHoweverWritten()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, taken);
        ReceiptStore store(Book());
        // Gives the book a largest number that does not come from the case itself, so the next
        // free one can be foretold for texts and for zero too.
        store.Record(Sample(QStringLiteral("41")));
        const IssueResult issued = store.IssueOne(Sample(first));
        QVERIFY(issued.id > 0);
        QVERIFY(!issued.takenBy);
        bool held = false;
        // The callback runs only when the number is free. held therefore shows that nothing would
        // have been printed for a number that is taken.
        const IssueResult again = store.IssueOne(Sample(second), [&] { held = true; });
        QCOMPARE(bool(again.takenBy), taken);
        QCOMPARE(held, !taken);
        // With 41 and the first receipt there are two; the second makes three only when its number
        // did not clash.
        QCOMPARE(store.Summarize({}).count, taken ? 2 : 3);
        if (taken) {
            QCOMPARE(again.id, 0);
            QCOMPARE(again.takenBy->id, issued.id);
            QCOMPARE(again.takenBy->receipt.Number, first);
            // For 0042 the larger of 41 and 42 is 42, so 43 is free. For A-1, which toLongLong
            // reads as 0, and for 0 itself, 41 is the larger, and 42 is free.
            QCOMPARE(again.nextFree, QString::number(std::max<qint64>(41, first.trimmed().toLongLong()) + 1));
            QVERIFY_THROWS_EXCEPTION(EBookError, store.Record(Sample(second)));
            // Voided, the number is free again.
            store.Void(issued.id, QStringLiteral("errado"));
            QVERIFY(store.IssueOne(Sample(second)).id > 0);
        }
        // Holds for every case, the blank numbers included: receipts without a number are not
        // reported as repeated.
        QVERIFY(store.Duplicates().empty());
    }

    // What runs while the lock is held decides: a failure there records nothing.
    void whatFailsWhileHeldRecordsNothing()
    {
        ReceiptStore store(Book());
        // The exception leaves IssueOne as it was thrown, and the receipt is not kept: the
        // callback runs before the record is made final.
        QVERIFY_THROWS_EXCEPTION(
            EBookError, store.IssueOne(Sample(), [] { throw EBookError(QStringLiteral("a impressora parou")); }));
        QCOMPARE(store.Summarize({}).count, 0);
        // Another program sees the lock taken while the page is printed.
        store.IssueOne(Sample(), [&] {
            // A connection of its own, because a lock does not stop the connection that holds it.
            Outside outside(Book());
            if (server_) {
                // The wait for the lock is cut to one millisecond, so the statement fails at once
                // instead of waiting for an IssueOne that cannot go on before this callback
                // returns. Setting SQLite's busy_timeout to 0 does the same for a file.
                QVERIFY(outside.Exec(QStringLiteral("SET lock_timeout = 1")));
                QVERIFY(outside.Exec(QStringLiteral("BEGIN")));
                QVERIFY(!outside.Exec(QStringLiteral("LOCK TABLE receipts IN SHARE ROW EXCLUSIVE MODE")));
                // After an error PostgreSQL refuses further statements in the transaction until it
                // is rolled back.
                QVERIFY(outside.Exec(QStringLiteral("ROLLBACK")));
            } else {
                QVERIFY(outside.Exec(QStringLiteral("PRAGMA busy_timeout = 0")));
                // BEGIN IMMEDIATE asks for the right to write at once, and SQLite gives it to one
                // connection at a time.
                QVERIFY(!outside.Exec(QStringLiteral("BEGIN IMMEDIATE")));
            }
        });
        QCOMPARE(store.Summarize({}).count, 1);
    }

    // A batch whose numbers another program took meanwhile is given new ones
    // under the lock, and checked again before anything is written: whether
    // the book's index refuses the clash or the store looks first (a book
    // that still holds a number twice has no such index).
    void aBatchIsRenumberedUnderTheLock_data()
    {
        QTest::addColumn<bool>("repeatedBefore");
        QTest::newRow("the index refuses") << false;
        QTest::newRow("no index: looked at first") << true;
    }

    void aBatchIsRenumberedUnderTheLock()
    {
        QFETCH(bool, repeatedBefore);
        if (repeatedBefore) {
            if (server_)
                QSKIP("no older version wrote a server's book");
            // The two receipts numbered A keep the unique index from being made, so the store has
            // to look for the clash with 2 itself.
            OldBook(Path(), 2, {"2", "A", "A"});
        }
        ReceiptStore store(Book());
        if (!repeatedBefore) {
            store.Record(Sample(QStringLiteral("2")));
            store.Record(Sample(QStringLiteral("A")));
        }
        const qint64 before = store.Summarize({}).count;
        // Three steps in one: feed takes the rows, gives what RecordBatch calls for a reader, and
        // each reader starts again at the first row. The rows are held by reference, so batch must
        // outlive the call.
        const auto feed = [](const std::vector<Receipt>& receipts) {
            return [&receipts] {
                return [&receipts, next = std::size_t(0)](Receipt& receipt) mutable {
                    if (next == receipts.size())
                        return false;
                    receipt = receipts[next++];
                    return true;
                };
            };
        };
        // x, y and z are not what gets recorded: the numbers come from the vector beside the rows,
        // as the look for 3, 4 and 5 below shows.
        const std::vector<Receipt> batch{Sample(QStringLiteral("x")), Sample(QStringLiteral("y")),
                                         Sample(QStringLiteral("z"))};
        // 02 is the same number as the 2 in the book, so the clash is at index 1. 1 and 3 are
        // free.
        std::vector<QString> numbers{"1", "02", "3"};
        int calls = 0;
        // The callback gets each clash with its place in the batch and the largest number in the
        // book, and writes the new numbers into the vector it shares with RecordBatch, which reads
        // them again afterwards.
        store.RecordBatch(numbers, feed(batch),
                          [&](const std::vector<TakenNumber>& taken, std::optional<qint64> largest) {
                              ++calls;
                              QCOMPARE(taken.size(), std::size_t(1));
                              QCOMPARE(taken.front().index, std::size_t(1));
                              QCOMPARE(taken.front().takenBy.receipt.Number, QStringLiteral("2"));
                              // The largest is that of the book alone: it is 2, although the batch
                              // itself holds a 3.
                              QCOMPARE(largest, 2);
                              // All three are given anew, counting on from 2: 3, 4 and 5. That is
                              // why no receipt with number 1 is found below.
                              for (std::size_t i = 0; i < numbers.size(); ++i)
                                  numbers[i] = QString::number(*largest + 1 + qint64(i));
                          },
                          {});
        QCOMPARE(calls, 1);
        QCOMPARE(store.Summarize({}).count, before + 3);
        for (const char* number : {"3", "4", "5"})
            QCOMPARE(store.ActiveWithNumber(QString::fromLatin1(number))->receipt.Number, QString::fromLatin1(number));
        QVERIFY(!store.ActiveWithNumber(QStringLiteral("1")));
        // Giving up rolls everything back.
        std::vector<QString> refused{"9", "003"};
        QVERIFY_THROWS_EXCEPTION(EBookError,
                                 store.RecordBatch(refused, feed(batch),
                                                   [](const std::vector<TakenNumber>&, std::optional<qint64>) {
                                                       throw EBookError(QStringLiteral("Nº 003 já emitido"));
                                                   },
                                                   {}));
        QCOMPARE(store.Summarize({}).count, before + 3);
    }

    // A batch's rows copied aside one at a time as its pages are drawn: the
    // book stays free for other programs meanwhile, and under the lock every
    // row is recorded once, with its number after a renumbering, and rows
    // that were not all staged are staged again from the feed.
    void aBatchStagedAsItIsDrawnIsRecordedWhole_data()
    {
        QTest::addColumn<int>("staged");
        QTest::addColumn<bool>("taken");
        QTest::newRow("none staged") << 0 << false;
        QTest::newRow("part staged") << 2 << false;
        QTest::newRow("all staged") << 3 << false;
        QTest::newRow("all staged, one number taken meanwhile") << 3 << true;
        QTest::newRow("part staged, one number taken meanwhile") << 1 << true;
    }

    void aBatchStagedAsItIsDrawnIsRecordedWhole()
    {
        QFETCH(int, staged);
        QFETCH(bool, taken);
        ReceiptStore store(Book());
        const std::vector<Receipt> batch{Sample(QStringLiteral("7"), QStringLiteral("Ana")),
                                         Sample(QStringLiteral("8"), QStringLiteral("Bia")),
                                         Sample(QStringLiteral("9"), QStringLiteral("Caio"))};
        std::vector<QString> numbers{"7", "8", "9"};
        for (int row = 0; row < staged; ++row) {
            // Copies one row aside without taking the book's lock; the look from outside below
            // could not lock the book otherwise.
            store.StageNext(batch[std::size_t(row)]);
            // Another program may write while the batch stages.
            Outside outside(Book());
            // The same locks as in whatFailsWhileHeldRecordsNothing, but here they must be given.
            // The rollback lets them go again before the next row is staged.
            if (server_) {
                QVERIFY(outside.Exec(QStringLiteral("SET lock_timeout = 1")));
                QVERIFY(outside.Exec(QStringLiteral("BEGIN")));
                QVERIFY(outside.Exec(QStringLiteral("LOCK TABLE receipts IN SHARE ROW EXCLUSIVE MODE")));
            } else {
                QVERIFY(outside.Exec(QStringLiteral("PRAGMA busy_timeout = 0")));
                QVERIFY(outside.Exec(QStringLiteral("BEGIN IMMEDIATE")));
            }
            QVERIFY(outside.Exec(QStringLiteral("ROLLBACK")));
        }
        // This happens after the staging, so the row with number 8 may already lie aside under a
        // number that is no longer free.
        if (taken)
            ReceiptStore(Book()).Record(Sample(QStringLiteral("8"), QStringLiteral("Outro")));
        // Gives all three rows from the first one on, not just those still to be staged: a part
        // staged before must not end up recorded twice.
        const auto feed = [&] {
            return [&, next = std::size_t(0)](Receipt& receipt) mutable {
                if (next == batch.size())
                    return false;
                receipt = batch[next++];
                return true;
            };
        };
        int calls = 0;
        store.RecordBatch(numbers, feed,
                          [&](const std::vector<TakenNumber>& found, std::optional<qint64> largest) {
                              ++calls;
                              QCOMPARE(found.size(), std::size_t(1));
                              QCOMPARE(found.front().index, std::size_t(1));
                              // After the batch's own too, as the batch renumbers.
                              numbers[1] = QString::number(std::max<qint64>(*largest, 9) + 1);
                          },
                          {});
        QCOMPARE(calls, taken ? 1 : 0);
        QCOMPARE(store.Summarize({}).count, taken ? 4 : 3);
        // When 8 was taken it belongs to Outro, and Bia's receipt is found under 10 instead.
        const QStringList payers{"Ana", taken ? "Outro" : "Bia", "Caio"};
        for (std::size_t row = 0; row < 3; ++row)
            QCOMPARE(store.ActiveWithNumber(QString::number(7 + row))->receipt.ReceivedFrom, payers[qsizetype(row)]);
        if (taken)
            QCOMPARE(store.ActiveWithNumber(QStringLiteral("10"))->receipt.ReceivedFrom, QStringLiteral("Bia"));
        // The next batch stages afresh.
        std::vector<QString> next{"20"};
        store.StageNext(Sample(QStringLiteral("20"), QStringLiteral("Davi")));
        store.RecordBatch(next, feed, {}, {});
        QCOMPARE(store.ActiveWithNumber(QStringLiteral("20"))->receipt.ReceivedFrom, QStringLiteral("Davi"));
        QCOMPARE(store.Summarize({}).count, taken ? 5 : 4);
    }

    // A big batch's rows are staged beside the drawing, in transactions of
    // their own, one at a time or as a service's jobs of a few hundred;
    // whatever else asks the book meanwhile finds it ready, and every row
    // staged is recorded once, in order.
    void manyRowsStagedBesideOtherQuestionsAreRecordedWhole_data()
    {
        QTest::addColumn<int>("perCall");
        QTest::newRow("one at a time") << 1;
        QTest::newRow("a few hundred at a time") << 256;
    }

    void manyRowsStagedBesideOtherQuestionsAreRecordedWhole()
    {
        QFETCH(int, perCall);
        ReceiptStore store(Book());
        store.Record(Sample(QStringLiteral("1"), QStringLiteral("Antes")));
        // In groups of 256 the thousand rows go as three full groups and a last one of 232, which
        // is why the last row also ends a group.
        constexpr int Rows = 1000;
        std::vector<QString> numbers;
        std::vector<Receipt> rows;
        for (int row = 0; row < Rows; ++row) {
            Receipt receipt = Sample(QString::number(100 + row), QStringLiteral("Pagador %1").arg(row));
            numbers.push_back(receipt.Number);
            if (perCall == 1) {
                store.StageNext(receipt);
            } else {
                rows.push_back(receipt);
                if (int(rows.size()) == perCall || row == Rows - 1) {
                    store.StageRows(rows);
                    rows.clear();
                }
            }
            // Asks after 300, 600 and 900 rows. Staged rows are not yet in the book, so the count
            // stays at the one receipt recorded before.
            if (row % 300 == 299) {
                QCOMPARE(store.ActiveWithNumber(QStringLiteral("1"))->receipt.ReceivedFrom, QStringLiteral("Antes"));
                QCOMPARE(store.Summarize({}).count, 1);
            }
        }
        // This feed has no rows to give, so everything recorded below can have come only from what
        // was staged.
        store.RecordBatch(numbers, [] { return [](Receipt&) { return false; }; }, {}, {});
        QCOMPARE(store.Summarize({}).count, 1 + Rows);
        QCOMPARE(store.ActiveWithNumber(QString::number(100 + Rows - 1))->receipt.ReceivedFrom,
                 QStringLiteral("Pagador %1").arg(Rows - 1));
        // In numeric order 1 comes first and then 100, the first row staged, still with its own
        // payer.
        const std::vector<StoredReceipt> first = store.List({}, {ReceiptOrder::Number, false}, 0, 3);
        QCOMPARE(first.size(), std::size_t(3));
        QCOMPARE(first[1].receipt.Number, QStringLiteral("100"));
        QCOMPARE(first[1].receipt.ReceivedFrom, QStringLiteral("Pagador 0"));
    }

    // A book an older version wrote may hold one number twice: it opens and
    // lists as it is, says which numbers, and gets the index that forbids
    // them only once the user has voided one of each pair.
    void anOldBookWithRepeatedNumbersIsReportedNotAltered()
    {
        FILE_ONLY();
        // 1 and 01 are one number, and 3, 3 with a space after it, and 3 again are another. 2 and
        // A stand alone.
        OldBook(Path(), 2, {"1", "01", "2", "3", "3 ", "3", "A"});
        const QStringList numbers{"1", "01", "2", "3", "3 ", "3", "A"};
        // Opens a look of its own at each call, so it sees what the store has written up to then.
        const auto active = [&] {
            Outside outside(Path());
            return outside.Column(QStringLiteral("SELECT number FROM receipts WHERE voided_at IS NULL ORDER BY id"));
        };
        const auto hasIndex = [&] {
            Outside outside(Path());
            return outside
                       .Column(
                           QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'receipts_active_number'"))
                       .value(0)
                       .toInt() == 1;
        };
        std::vector<StoredReceipt> rows;
        {
            ReceiptStore store(Path());
            QVERIFY(!store.ReadOnly());
            rows = store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100);
            QCOMPARE(Numbers(rows), numbers);
            const std::vector<DuplicateNumber> duplicates = store.Duplicates();
            // Each repeated number is reported once, however many receipts hold it, under one of
            // the ways it was written.
            QCOMPARE(duplicates.size(), std::size_t(2));
            QCOMPARE(duplicates[0].number, QStringLiteral("01"));
            QCOMPARE(duplicates[0].count, 2);
            QCOMPARE(duplicates[1].number, QStringLiteral("3"));
            QCOMPARE(duplicates[1].count, 3);
            // Searched as any other, accents aside.
            QCOMPARE(store.Summarize({QStringLiteral("joao da conceicao"), {}, {}}).count, 7);
            // No new pair meanwhile.
            QVERIFY(store.IssueOne(Sample(QStringLiteral("001"))).takenBy);
            QVERIFY(store.IssueOne(Sample(QStringLiteral("4"))).id > 0);
        }
        QVERIFY(!hasIndex());
        // Only the first seven are compared, because the receipt numbered 4 just issued is the
        // eighth.
        QCOMPARE(active().mid(0, 7), (QVariantList{"1", "01", "2", "3", "3 ", "3", "A"}));
        Outside outside(Path());
        // The book counts as brought up to date even though the index is still to come, so its
        // version does not tell whether the index is there.
        QCOMPARE(outside.Column(QStringLiteral("PRAGMA user_version")), QVariantList{ReceiptStore::SchemaVersion});

        ReceiptStore store(Path());
        // Voids 01 and the 3 with a space. That settles the first pair, but two receipts still
        // hold 3, so the index cannot be made yet.
        store.Void(rows[1].id, QStringLiteral("repetido"));
        store.Void(rows[4].id, QStringLiteral("repetido"));
        QVERIFY(!hasIndex());
        QCOMPARE(store.Duplicates().size(), std::size_t(1));
        // With the last repeated number gone, Void makes the index itself: hasIndex() finds it
        // below while this same store is open, with no opening in between.
        store.Void(rows[5].id, QStringLiteral("repetido"));
        QVERIFY(store.Duplicates().empty());
        QVERIFY(hasIndex());
        QCOMPARE(active(), (QVariantList{"1", "2", "3", "A", "4"}));
        QCOMPARE(outside.Column(QStringLiteral("PRAGMA integrity_check")), QVariantList{QStringLiteral("ok")});
    }

    void largestNumericNumber()
    {
        ReceiptStore store(Book());
        QVERIFY(!store.LargestNumericNumber());
        // Only digits count, with or without spaces and zeros around them: 42, 43 and 7. A text, a
        // slash, a minus sign or more digits than a number may have leave the rest out, so the
        // largest is 43 and the next one proposed is 44.
        for (const char* number : {"A-700", "12a", "", " 42 ", "0043", "7", "12/2026", "99999999999999999999999", "-5"})
            store.Record(Sample(QString::fromLatin1(number)));
        QCOMPARE(store.LargestNumericNumber(), 43);
        QCOMPARE(store.ProposeNextNumber(), QStringLiteral("44"));
        // Leading zeros make a number longer, not larger.
        store.Record(Sample(QStringLiteral("00000000000000000000000000000000005")));
        store.Record(Sample(QStringLiteral("000099")));
        QCOMPARE(store.LargestNumericNumber(), 99);
        store.Record(Sample(QStringLiteral("100")));
        QCOMPARE(store.LargestNumericNumber(), 100);
        // Typed with spaces around it, a number still counts.
        store.Record(Sample(QStringLiteral(" 500")));
        QCOMPARE(store.LargestNumericNumber(), 500);
        // The largest number there is, and one digit more, which is none.
        store.Record(Sample(QStringLiteral("1000000000000000000")));
        QCOMPARE(store.LargestNumericNumber(), 500);
        store.Record(Sample(QStringLiteral("999999999999999999")));
        QCOMPARE(store.LargestNumericNumber(), Numbering::LargestNumber);
    }

    void knownTextsMostRecentFirst()
    {
        ReceiptStore store(Book());
        // Ana pays on the 1st and the 3rd, Bruno on the 2nd, nobody on the 4th, Carla on the 5th.
        // By last use that gives Carla, Ana, Bruno: each payer once, and the empty one left out.
        const QStringList payers{"Ana", "Bruno", "Ana", "", "Carla"};
        for (int i = 0; i < payers.size(); ++i) {
            Receipt r = Sample(QString::number(i), payers[i]);
            r.PayerAddress = QStringLiteral("Rua %1").arg(i);
            r.IssuedAt = QDateTime(QDate(2026, 1, 1 + i), QTime(12, 0), Qt::UTC);
            store.Record(r);
        }
        QCOMPARE(store.KnownTexts(QStringLiteral("payer")), (QStringList{"Carla", "Ana", "Bruno"}));
        QCOMPARE(store.KnownTexts(QStringLiteral("payer"), 2), (QStringList{"Carla", "Ana"}));
        QCOMPARE(store.KnownTexts(QStringLiteral("city")), QStringList{"São Paulo"});
        // The address comes from Ana's newer receipt, the one at index 2, and not from Rua 0.
        QCOMPARE(store.LastAddressOf(QStringLiteral("Ana")), QStringLiteral("Rua 2"));
        QCOMPARE(store.LastAddressOf(QStringLiteral("Nobody")), QString());
        // Only the book's text columns, never a piece of SQL.
        QVERIFY_THROWS_EXCEPTION(EBookError, store.KnownTexts(QStringLiteral("payer FROM receipts; --")));
        QVERIFY_THROWS_EXCEPTION(EBookError, store.KnownTexts(QStringLiteral("id")));
    }

    void recordAllIsOneTransaction()
    {
        ReceiptStore store(Book());
        // The callback runs after both receipts are given and before they are final: when it
        // throws, neither is in the book.
        QVERIFY_THROWS_EXCEPTION(
            EBookError, store.RecordAll({Sample("1"), Sample("2")}, [] { throw EBookError(QStringLiteral("stop")); }));
        QCOMPARE(store.Summarize({}).count, 0);
        bool ran = false;
        store.RecordAll({Sample("1"), Sample("2")}, [&] { ran = true; });
        QVERIFY(ran);
        QCOMPARE(store.Summarize({}).count, 2);
    }

    void csvExportReadsBack()
    {
        // Times are exported in local time: here, Brazil's.
        const QByteArray zone = qgetenv("TZ");
        // An unset variable and an empty one read the same through qgetenv, so whether it was set
        // is asked separately; restoring must not leave an empty TZ where there was none.
        const bool zoneSet = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", BrazilZone);
        // The C library takes up the new TZ only when told to.
        tzset();
        // Runs however the test ends: a failed comparison returns from the middle, and the tests
        // after it would otherwise run in Brazil's time.
        const auto restoreZone = qScopeGuard([&] {
            zoneSet ? qputenv("TZ", zone) : qunsetenv("TZ");
            tzset();
        });
        const QString csv = dir_.filePath(QStringLiteral("recibos.csv"));
        {
            ReceiptStore store(Book());
            // A semicolon and quotes in one name, and a line break in the reference: the field
            // must be quoted as a whole, and its inner quotes doubled.
            Receipt r = Sample(QStringLiteral("1"), QStringLiteral("Silva; \"Filho\""));
            r.Reference = QStringLiteral("linha 1\nlinha 2");
            r.IssuedAt = QDateTime(QDate(2026, 12, 20), QTime(10, 0), Qt::UTC);
            store.Record(r);
            Receipt big = Sample(QStringLiteral("2"), QStringLiteral("Ana"));
            big.ValueCentavos = 123456789;
            big.IssuedAt = QDateTime(QDate(2026, 12, 21), QTime(10, 0), Qt::UTC);
            const qint64 id = store.Record(big);
            store.Void(id, QStringLiteral("errado"));
            Receipt none = Sample(QStringLiteral("3"), QStringLiteral("Bia"));
            none.ValueCentavos.reset();
            none.IssuedAt = QDateTime(QDate(2026, 12, 22), QTime(10, 0), Qt::UTC);
            store.Record(none);
            store.ExportCsv(csv);
        }
        const QByteArray bytes = Bytes(csv);
        // The three bytes are UTF-8's mark at the start of the file, by which a spreadsheet knows
        // the encoding. They are cut off before the lines are compared.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QString text = QString::fromUtf8(bytes.mid(3));
        // Records end in CR and LF, while the break inside the reference is a lone LF, so the
        // split leaves that record in one piece.
        const QStringList lines = text.split(QStringLiteral("\r\n"));
        // The batch's columns, then the book's own.
        QCOMPARE(lines.value(0), QStringLiteral("numero;valor;recebido_de;endereco;importancia;referente;cidade;data;"
                                                "emitente;cpf_rg;endereco_emitente;emitido_em;situacao;"
                                                "reimpressoes;cancelado_em;motivo_cancelamento;valor_centavos"));
        // Times in local time as a spreadsheet in Portuguese reads a date
        // and a time, whether issued or cancelled, the value in centavos.
        QCOMPARE(lines.value(1),
                 QStringLiteral("1;1.500,00;\"Silva; \"\"Filho\"\"\";Rua das Flores, 10;Um Mil, e Quinhentos Reais.;"
                                "\"linha 1\nlinha 2\";São Paulo;20 de dezembro de 2026;Maria Souza;529.982.247-25;"
                                "Av. Brasil, 2;2026-12-20 07:00:00;emitido;0;;;150000"));
        QVERIFY2(lines.value(2).startsWith(QStringLiteral("2;1.500,00;Ana;")), qPrintable(lines.value(2)));
        const QStringList voided = lines.value(2).split(u';');
        // Splitting at each semicolon serves here because this row has no quoted field. Counted
        // from 0, field 11 is emitido_em, 14 cancelado_em and 16 valor_centavos; 10:00 in UTC is
        // 07:00 in Brazil.
        QCOMPARE(voided.mid(11, 3), (QStringList{"2026-12-21 07:00:00", "cancelado", "0"}));
        const QDateTime voidedAt = QDateTime::fromString(voided.value(14), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
        // The moment of voiding is not known exactly, so ten minutes either way are allowed. A
        // time left in UTC would be three hours off and fail.
        QVERIFY2(voidedAt.isValid() && std::abs(voidedAt.secsTo(QDateTime::currentDateTimeUtc())) < 600,
                 qPrintable(voided.value(14)));
        QCOMPARE(voided.mid(15), (QStringList{"errado", "123456789"}));
        // Without centavos the last field is empty, so the line ends with the separator.
        QVERIFY2(lines.value(3).startsWith(QStringLiteral("3;1.500,00;Bia;")) && lines.value(3).endsWith(u';'),
                 qPrintable(lines.value(3)));
        QCOMPARE(lines.value(4), QString());
        // The heading, three receipts and the empty piece after the last line's end make five.
        QCOMPARE(lines.size(), 5);

        // A filtered export takes only the filtered rows, and says how many.
        {
            ReceiptStore store(Book());
            // Writes over the file of the export before it. The heading, one row and the empty
            // piece make the three lines counted below.
            QCOMPARE(store.ExportCsv(csv, {QStringLiteral("Bia"), {}, {}}), 1);
        }
        QCOMPARE(QString::fromUtf8(Bytes(csv)).split(QStringLiteral("\r\n")).size(), 3);
    }

    void exportToAnUnwritablePlaceLeavesNoFile()
    {
        ReceiptStore store(Book());
        store.Record(Sample());
        // The folders do not exist, and an export does not make them, as opening a book does. The
        // message has to name the file the user asked for.
        const QString csv = dir_.filePath(QStringLiteral("missing/folder/x.csv"));
        try {
            store.ExportCsv(csv);
            QFAIL("no error");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QStringLiteral("x.csv")), qPrintable(error.Message()));
        }
        QVERIFY(!QFileInfo::exists(csv));
    }

    // A pipe in the export's place stays a pipe: nothing is put there.
    void exportIntoAPipeIsRefused()
    {
        ReceiptStore store(Book());
        store.Record(Sample());
        const QString csv = dir_.filePath(QStringLiteral("x.csv"));
        if (const QString why = MakePipe(csv); !why.isEmpty())
            QSKIP(qPrintable(why));
        // cleanup() does not list pipes, so this one is removed here, on a failed check as well.
        const auto removePipe = qScopeGuard([&] { QFile::remove(csv); });
        try {
            store.ExportCsv(csv);
            QFAIL("no error");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QDir::toNativeSeparators(csv)) &&
                         error.Message().contains(QStringLiteral("não é um arquivo comum")),
                     qPrintable(error.Message()));
        }
        // Both are needed: the place still holds something, and it is not a plain file put there
        // instead of the pipe.
        QVERIFY(!QFileInfo(csv).isFile());
        QVERIFY(QFileInfo::exists(csv));
    }

    // What SQLite says of a book that cannot be used is told in the user's
    // words, naming the book.
    void failuresAreToldInTheUsersWords_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("damaged pages") << "damaged"
                                       << "os recibos não puderam ser lidos (o arquivo está danificado)";
        QTest::newRow("read-only file") << "read-only"
                                        << "o livro não pode ser gravado agora (o arquivo ou a sua pasta não permite "
                                           "gravação). Ele está aberto só para leitura.";
    }

    void failuresAreToldInTheUsersWords()
    {
        FILE_ONLY();
        QFETCH(QString, kind);
        QFETCH(QString, said);
        // Damaged pages are told to anyone; a read-only file only to one it binds.
        const Unprivileged nobody(dir_.path());
        if (!nobody.Problem().isEmpty() && kind == QStringLiteral("read-only"))
            QSKIP(qPrintable(nobody.Problem()));
        {
            ReceiptStore store(Path());
            std::vector<Receipt> many;
            // Enough rows for the file to reach well past the sixty pages of 4096 bytes that the
            // damage below spans from its start.
            for (int i = 0; i < 2000; ++i)
                many.push_back(Sample(QString::number(i + 1)));
            store.RecordAll(many, nullptr);
        }
        if (kind == QStringLiteral("damaged")) {
            QFile file(Path());
            QVERIFY(file.open(QIODevice::ReadWrite));
            // Writes over 163840 bytes beginning at byte 81920. The file's head stays whole, so it
            // still passes for a SQLite database and the damage shows only when its pages are
            // read.
            QVERIFY(file.seek(20 * 4096));
            file.write(QByteArray(40 * 4096, '\x5a'));
        } else {
            QVERIFY(QFile::setPermissions(Path(), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        }
        const QByteArray before = Bytes(Path());
        try {
            ReceiptStore store(Path());
            store.EnsureWritable();
            // Asks for more rows than the 2000 there are, so the whole list is read and the
            // damaged pages cannot be missed.
            store.List({}, {}, 0, 5000);
            QFAIL("no error");
        } catch (const EBookError& error) {
            QCOMPARE(error.Message(), QStringLiteral("Livro de recibos ") + QDir::toNativeSeparators(Path()) +
                                          QStringLiteral(": ") + said);
        }
        // Neither failure may have changed the file, not even by an attempt to bring it up to
        // date.
        QCOMPARE(Bytes(Path()), before);
    }

    void whatIsNoBookIsLeftAsItWas_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("said");
        QTest::newRow("text") << QByteArray("Nome;Valor\r\nAna;10\r\n") << "não é um livro de recibos";
        QTest::newRow("binary") << QByteArray(3000, '\x9c') << "não é um livro de recibos";
        // The first 16 bytes are right and the remaining 4080 are not, so a look at the beginning
        // alone would take this for a database.
        QTest::newRow("damaged header") << QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff') << "legível";
    }

    void whatIsNoBookIsLeftAsItWas()
    {
        FILE_ONLY();
        QFETCH(QByteArray, content);
        QFETCH(QString, said);
        QFile file(Path());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        try {
            ReceiptStore store(Path());
            QFAIL("opened");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QDir::toNativeSeparators(Path())), qPrintable(error.Message()));
            QVERIFY2(error.Message().contains(said), qPrintable(error.Message()));
        }
        QCOMPARE(Bytes(Path()), content);
        // A journal or another companion of SQLite's left in the folder would show in this list.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files), QStringList{"recibos.sqlite"});
    }

    void anotherProgramsDatabaseIsLeftAsItWas()
    {
        FILE_ONLY();
        {
            // A whole SQLite database, but with a table of someone else's. The block closes it
            // before its bytes are read.
            Outside other(Path());
            QVERIFY(other.Exec(QStringLiteral("CREATE TABLE clients (name TEXT)")));
        }
        const QByteArray before = Bytes(Path());
        // The refusal has to come before anything is written: the receipts table must not be added
        // beside the other program's.
        QVERIFY_THROWS_EXCEPTION(EBookError, ReceiptStore{Path()});
        QCOMPARE(Bytes(Path()), before);
    }

    // What is no file of its own is refused with what it is instead, and
    // left alone: a pipe is not even opened, which would wait for a writer.
    void whatIsNoFileIsNoBook_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("said");
        QTest::newRow("folder") << "folder"
                                << "é uma pasta, não um arquivo";
        QTest::newRow("pipe") << "pipe"
                              << "não é um arquivo comum";
        QTest::newRow("device") << "device"
                                << "não é um arquivo comum";
    }

    void whatIsNoFileIsNoBook()
    {
        FILE_ONLY();
        QFETCH(QString, kind);
        QFETCH(QString, said);
        QString path = Path();
        if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QStringLiteral("pipe")) {
            if (const QString why = MakePipe(path); !why.isEmpty())
                QSKIP(qPrintable(why));
        } else {
            // A device lies outside the test's folder, so there path is not Path(), and the folder
            // is expected to be empty below.
            path = DevicePath();
            if (path.isEmpty())
                QSKIP("Windows' folders hold no devices");
        }
        try {
            ReceiptStore store(path);
            QFAIL("opened");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QDir::toNativeSeparators(path)) && error.Message().contains(said),
                     qPrintable(error.Message()));
        }
        // QDir::System makes the list show pipes too. Only the thing itself may be there, with no
        // hidden file or companion beside it.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot | QDir::Hidden),
                 kind == QStringLiteral("device") ? QStringList() : QStringList{"recibos.sqlite"});
        // Nor is it a book to import from.
        {
            // The importing book lives in another folder, apart from the place being refused. Its
            // count of 0 shows that the failed import left nothing in it.
            QTemporaryDir other;
            ReceiptStore book(other.filePath(QStringLiteral("livro.sqlite")));
            try {
                book.ImportBook(path);
                QFAIL("imported");
            } catch (const EBookError& error) {
                QVERIFY2(error.Message().contains(said), qPrintable(error.Message()));
            }
            QCOMPARE(book.Summarize({}).count, 0);
        }
        // cleanup() would not find the pipe, and the next case needs the name free.
        if (kind == QStringLiteral("pipe"))
            QVERIFY(QFile::remove(path));
    }

    void aNewerBookOpensReadOnly()
    {
        FILE_ONLY();
        {
            ReceiptStore store(Path());
            store.Record(Sample());
        }
        {
            Outside newer(Path());
            // Later than the version this store writes, so it cannot know what the book's tables
            // mean by now and may only read them.
            QVERIFY(newer.Exec(QStringLiteral("PRAGMA user_version = 7")));
            // Out of WAL mode the whole book is in its one file, so comparing the bytes of that
            // file covers all there is.
            QVERIFY(newer.Exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
        }
        const QByteArray before = Bytes(Path());
        {
            ReceiptStore store(Path());
            QVERIFY(store.ReadOnly());
            QVERIFY2(store.ReadOnlyReason().contains(QStringLiteral("versão mais nova")),
                     qPrintable(store.ReadOnlyReason()));
            // Reading goes on as usual; the three calls after it would write, and each of them is
            // refused.
            QCOMPARE(Numbers(store.List({}, {}, 0, 10)), QStringList{"42"});
            QVERIFY_THROWS_EXCEPTION(EBookError, store.Record(Sample()));
            QVERIFY_THROWS_EXCEPTION(EBookError, store.EnsureWritable());
            QVERIFY_THROWS_EXCEPTION(EBookError, store.Void(1, QStringLiteral("x")));
        }
        QCOMPARE(Bytes(Path()), before);
    }

    void aReadOnlyFolderIsReportedAndLeftAsItWas()
    {
        FILE_ONLY();
        RECIBO_AS_NOBODY(nobody, dir_.path());
        const QString folder = dir_.filePath(QStringLiteral("shared"));
        const QString path = folder + QStringLiteral("/recibos.sqlite");
        {
            ReceiptStore store(path);
            store.Record(Sample());
        }
        const QByteArray before = Bytes(path);
        QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        // Reading and entering the folder stay allowed, writing does not. SQLite could then make
        // no companion file beside the book, whatever the rights on the book itself.
        QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner | QFile::ReadOther | QFile::ExeOther |
                                                  QFile::ReadGroup | QFile::ExeGroup));
        // Some users and file systems pay no heed to these bits. The probe finds that out by
        // trying, as the rest would prove nothing there.
        if (QFile(folder + QStringLiteral("/probe")).open(QIODevice::WriteOnly))
            QSKIP("this user may write into read-only folders");
        try {
            ReceiptStore store(path);
            store.Record(Sample());
            QFAIL("recorded");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QDir::toNativeSeparators(path)), qPrintable(error.Message()));
        }
        // Still a book to read: listed, searched, opened, exported, as it is.
        {
            ReceiptStore store(path);
            QVERIFY(store.ReadOnly());
            QVERIFY2(store.ReadOnlyReason().contains(QDir::toNativeSeparators(path)) &&
                         store.ReadOnlyReason().contains(u"só para leitura"),
                     qPrintable(store.ReadOnlyReason()));
            // Searches by text and by value work from what the book already holds, with nothing
            // written on the way.
            QCOMPARE(Numbers(store.List({QStringLiteral("fulano"), {}, {}}, {}, 0, 10)), QStringList{"42"});
            QCOMPARE(Numbers(store.List({QStringLiteral("1.500,00"), {}, {}}, {}, 0, 10)), QStringList{"42"});
            QCOMPARE(store.Summarize({}).count, 1);
            QVERIFY(store.Find(store.List({}, {}, 0, 1).front().id));
            // The export goes into the test's own folder, beside the shared one, because only the
            // book's place is closed to writing.
            QCOMPARE(store.ExportCsv(dir_.filePath(QStringLiteral("lido.csv"))), 1);
            QVERIFY_THROWS_EXCEPTION(EBookError, store.EnsureWritable());
        }
        QCOMPARE(Bytes(path), before);
        // Even reading may leave no companion in the folder.
        QCOMPARE(QDir(folder).entryList(QDir::Files), QStringList{"recibos.sqlite"});
        // Nor is a new book made there.
        QVERIFY_THROWS_EXCEPTION(EBookError, ReceiptStore{folder + QStringLiteral("/new.sqlite")});
        QVERIFY(!QFileInfo::exists(folder + QStringLiteral("/new.sqlite")));
    }

    // A big book is read through for damage once, and again where there is
    // reason to doubt it: a copy is another file, read through before its
    // first write, and a damaged copy takes nothing. A small one is read
    // through every time, and nothing of that is written into it.
    void aBigBookIsReadThroughWhereThereIsReasonToDoubtIt()
    {
        FILE_ONLY();
        const QString small = dir_.filePath(QStringLiteral("pequeno.sqlite"));
        {
            ReceiptStore store(small);
            store.Record(Sample());
        }
        {
            ReceiptStore store(small);
            store.CheckIntact();
        }
        // The check was made, yet it left no row: small books are simply read through again each
        // time.
        QCOMPARE(Outside(small).Column(QStringLiteral("SELECT COUNT(*) FROM book_checks")), QVariantList{0});

        // Past the size read through every time: 3 000 receipts of 12 KB.
        const QString big = Path();
        {
            ReceiptStore store(big);
            std::vector<Receipt> many;
            for (int i = 0; i < 3000; ++i) {
                Receipt r = Sample(QString::number(i + 1));
                // 3000 references of 12000 letters are 36 million bytes in that column alone; the
                // file has to pass 41943040 for the book to count as big here.
                r.Reference = QString(12000, QChar(u'a' + i % 26));
                many.push_back(r);
            }
            store.RecordAll(many);
        }
        QVERIFY(QFileInfo(big).size() > 40 * 1024 * 1024);
        // The file as the disk knows it: its device and inode, or volume and index.
        const auto identity = [](const QString& path) { return Platform::FileIdentity(path); };
        QVERIFY(!identity(big).isEmpty());
        {
            ReceiptStore store(big);
            store.CheckIntact();
        }
        // For a big book the check leaves a row naming the file as the disk knows it, which tells
        // a later opening that this very file was read through.
        QCOMPARE(Outside(big).Column(QStringLiteral("SELECT file FROM book_checks")), QVariantList{identity(big)});

        const QString copy = dir_.filePath(QStringLiteral("copia.sqlite"));
        QVERIFY(QFile::copy(big, copy));
        // The copy brings the row in book_checks along with it, but that row names the other file,
        // so it says nothing for the copy, which has to be read through itself.
        QVERIFY(identity(copy) != identity(big));
        {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadWrite));
            // 64 KB in the middle of the data, 2 MB in: opening the book need not touch them, so
            // only reading the file through is sure to find them.
            QVERIFY(file.seek(2 * 1024 * 1024));
            file.write(QByteArray(64 * 1024, '\x5a'));
        }
        const QByteArray before = Bytes(copy);
        try {
            ReceiptStore store(copy);
            store.CheckIntact();
            QFAIL("the damaged copy was taken");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QStringLiteral("o arquivo está danificado")),
                     qPrintable(error.Message()));
        }
        QCOMPARE(Bytes(copy), before);
        // The book itself, read through already, is checked where it is written.
        ReceiptStore store(big);
        store.CheckIntact();
        QVERIFY(store.Record(Sample(QStringLiteral("9001"))) > 0);
    }

    // Copies of the program recording at once, each in a process of its own:
    // every one of them gets its receipts in, each exactly once.
    void programsSharingABookEachRecord_data()
    {
        QTest::addColumn<bool>("bookExists");
        QTest::addColumn<int>("programs");
        QTest::addColumn<int>("each");
        QTest::newRow("two on one book") << true << 2 << 40;
        QTest::newRow("six making a new book at once") << false << 6 << 1;
    }

    void programsSharingABookEachRecord()
    {
        QFETCH(bool, bookExists);
        // For two programs the book is made beforehand, and the matter is the sharing of its lock.
        // For six there is none yet, and they all try to make it at once.
        QFETCH(int, programs);
        QFETCH(int, each);
        if (bookExists)
            ReceiptStore create(Book());
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < programs; ++i) {
            auto& child = children.emplace_back(std::make_unique<QProcess>());
            // Starts this same test program again; main sees the argument and does the recording.
            // Each child gets a letter of its own, so the numbers are a0, a1 and b0, b1 and never
            // clash.
            child->start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(RecordMany), Book().ToText(),
                                                                   QString(QChar(u'a' + i)), QString::number(each)});
        }
        for (const auto& child : children) {
            // The limit is a minute for each child. One that could not record ends with 1 and
            // writes the reason on its standard error, which becomes the message here.
            QVERIFY2(child->waitForFinished(60000), qPrintable(child->errorString()));
            QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0,
                     child->readAllStandardError().constData());
        }
        ReceiptStore store(Book());
        // Two programs of 40 make 80 and six of one make 6. The distinct numbers are counted as
        // well, so a receipt recorded twice in place of a lost one would show.
        QCOMPARE(store.Summarize({}).count, programs * each);
        Outside outside(Book());
        QCOMPARE(outside.Column(QStringLiteral("SELECT COUNT(DISTINCT number) FROM receipts")),
                 QVariantList{programs * each});
    }

    // Windows issuing the next number at the same moment: each number once,
    // every receipt in, none of them lost to another.
    void programsIssuingTheNextNumberEachGetTheirOwn()
    {
        // Closed at the end of the statement; it makes the book and gives the children a number to
        // go on from.
        ReceiptStore(Book()).Record(Sample(QStringLiteral("1")));
        constexpr int Programs = 4;
        constexpr int Each = 30;
        std::vector<std::unique_ptr<QProcess>> children;
        for (int i = 0; i < Programs; ++i) {
            auto& child = children.emplace_back(std::make_unique<QProcess>());
            child->start(QCoreApplication::applicationFilePath(), IssueNextArguments(Book().ToText(), Each));
        }
        for (const auto& child : children) {
            QVERIFY2(child->waitForFinished(60000), qPrintable(child->errorString()));
            QVERIFY2(child->exitStatus() == QProcess::NormalExit && child->exitCode() == 0,
                     child->readAllStandardError().constData());
        }
        ReceiptStore store(Book());
        // Four programs of 30 and the first receipt make 121. With 121 receipts, none repeated and
        // 121 as the largest number, each number from 1 on was given exactly once.
        QCOMPARE(store.Summarize({}).count, 1 + Programs * Each);
        QVERIFY(store.Duplicates().empty());
        QCOMPARE(store.LargestNumericNumber(), 1 + Programs * Each);
    }

    // A batch killed between recording and putting its PDF in place left a
    // note: whoever opens the book next puts the PDF there, unless the batch
    // still runs and holds the file, and forgets a note whose file is gone.
    void pendingOutputsAreSettledOnOpening()
    {
        const QString target = dir_.filePath(QStringLiteral("lote.pdf"));
        // The form an unfinished PDF has: in its target's folder, with a dot, the target's name,
        // another dot and a few characters more.
        const QString partial = dir_.filePath(QStringLiteral(".lote.pdf.abc123"));
        const QString held = dir_.filePath(QStringLiteral(".lote.pdf.held42"));
        const QString elsewhere = dir_.filePath(QStringLiteral("outro.pdf"));
        for (const auto& [path, text] : {std::pair{partial, "%PDF new"}, std::pair{held, "%PDF held"},
                                         std::pair{target, "%PDF earlier"}, std::pair{elsewhere, "not mine"}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        {
            ReceiptStore store(Book());
            // A batch without rows or numbers: nothing is recorded but the note of the PDF still
            // to be put in place.
            std::vector<QString> none;
            const auto empty = [] { return [](Receipt&) { return false; }; };
            const auto keep = [](const std::vector<TakenNumber>&, std::optional<qint64>) {};
            store.RecordBatch(none, empty, keep, {}, PendingOutput{partial, target});
            store.RecordBatch(none, empty, keep, {}, PendingOutput{held, target});
            // No such file was ever made, so this note has nothing left to settle and must be
            // forgotten.
            store.RecordBatch(
                none, empty, keep, {},
                PendingOutput{dir_.filePath(QStringLiteral(".gone.pdf.x")), dir_.filePath(QStringLiteral("gone.pdf"))});
            // Not a batch's file beside its target: never moved.
            store.RecordBatch(none, empty, keep, {}, PendingOutput{elsewhere, target});
        }
        // The batch that wrote it still runs and holds it.
        BookHolder holder(held);
        QVERIFY2(holder.Started(), qPrintable(holder.Problem()));
        ReceiptStore(Book()).SettlePending();
        // The PDF whose batch is gone has taken the target's place. The note for the held one is
        // the single one left; those for the file that is gone and for the wrongly named one are
        // dropped, and outro.pdf itself is untouched.
        QCOMPARE(Bytes(target), QByteArray("%PDF new"));
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(Bytes(held), QByteArray("%PDF held"));
        QCOMPARE(Bytes(elsewhere), QByteArray("not mine"));
        Outside outside(Book());
        QCOMPARE(outside.Column(QStringLiteral("SELECT partial FROM pending_outputs")), QVariantList{held});
        holder.Kill();
        // Opening the book is enough to settle what is left, with no call of SettlePending: the
        // held PDF now replaces the one put there before.
        ReceiptStore store(Book());
        QCOMPARE(Bytes(target), QByteArray("%PDF held"));
        QCOMPARE(outside.Column(QStringLiteral("SELECT COUNT(*) FROM pending_outputs")), QVariantList{0});
    }

    // A viewer on Windows may keep the earlier PDF open without sharing it:
    // the new one is put in its place at an opening after the viewer let it
    // go, not forgotten hidden beside it.
    void aPendingOutputWaitsWhileItsTargetIsKeptOpen()
    {
        const QString target = dir_.filePath(QStringLiteral("lote.pdf"));
        const QString partial = dir_.filePath(QStringLiteral(".lote.pdf.abc123"));
        for (const auto& [path, text] : {std::pair{partial, "%PDF new"}, std::pair{target, "%PDF earlier"}}) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(text);
        }
        {
            // The hold lasts to the end of this block. Where a file cannot be kept from others in
            // this way, the case has no meaning and is skipped.
            BookHolder viewer(target, BookHolder::Hold::Alone);
            if (!viewer.Started())
                QSKIP(qPrintable(viewer.Problem()));
            ReceiptStore store(Book());
            std::vector<QString> none;
            store.RecordBatch(
                none, [] { return [](Receipt&) { return false; }; },
                [](const std::vector<TakenNumber>&, std::optional<qint64>) {}, {}, PendingOutput{partial, target});
            store.SettlePending();
            // The move failed, so both the PDF and its note are kept; dropping the note would
            // leave the file hidden for good.
            QCOMPARE(Bytes(partial), QByteArray("%PDF new"));
            QCOMPARE(Outside(Book()).Column(QStringLiteral("SELECT COUNT(*) FROM pending_outputs")), QVariantList{1});
        }
        ReceiptStore store(Book());
        QCOMPARE(Bytes(target), QByteArray("%PDF new"));
        QVERIFY(!QFileInfo::exists(partial));
        QCOMPARE(Outside(Book()).Column(QStringLiteral("SELECT COUNT(*) FROM pending_outputs")), QVariantList{0});
    }

    // A book another program keeps to itself (Windows lets a program open a
    // file sharing it with none, as some backup and sync programs do) is
    // refused naming it, in the system's words, and left as it was; once
    // that program lets it go, it is a book again.
    void aBookKeptByAnotherProgramIsRefusedAndLeftAsItWas()
    {
        FILE_ONLY();
        {
            ReceiptStore store(Path());
            store.Record(Sample());
        }
        const QByteArray before = Bytes(Path());
        {
            BookHolder other(Path(), BookHolder::Hold::Alone);
            if (!other.Started())
                QSKIP(qPrintable(other.Problem()));
            try {
                ReceiptStore store(Path());
                QFAIL("opened");
            } catch (const EBookError& error) {
                // Only the beginning is compared, because what follows is the system's own message
                // and differs from one system to another.
                QVERIFY2(error.Message().startsWith(QStringLiteral("Livro de recibos ") +
                                                    QDir::toNativeSeparators(Path()) +
                                                    QStringLiteral(": o arquivo não pôde ser lido: ")),
                         qPrintable(error.Message()));
            }
        }
        QCOMPARE(Bytes(Path()), before);
        // A refused opening must not leave a companion file behind either.
        QCOMPARE(QDir(dir_.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"recibos.sqlite"});
        ReceiptStore store(Path());
        QVERIFY(store.Record(Sample(QStringLiteral("43"))) > 0);
    }

    void aRecordSurvivesTheProgramBeingKilled()
    {
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QString::fromLatin1(RecordAndWait), Book().ToText()});
        QByteArray said;
        // Output may come in pieces, so it is gathered until the line is whole. Thirty seconds
        // without a word end the wait, and the comparison below then fails.
        while (!said.contains('\n') && child.waitForReadyRead(30000))
            said += child.readAllStandardOutput();
        QCOMPARE(said.trimmed(), QByteArray("recorded"));
        // Killed outright right after its record, as the system kills a program.
        child.kill();
        QVERIFY2(child.waitForFinished(30000), qPrintable(child.errorString()));
        // Makes sure that the child was ended by force and did not leave by itself, closing its
        // store on the way.
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        ReceiptStore store(Book());
        QCOMPARE(Numbers(store.List({}, {}, 0, 10)), QStringList{"42"});
    }
};

// The program plays four parts: two children that record, the one RunIssueNext runs, and the tests
// themselves. The arguments are looked at before anything else, so that a child does not run the
// tests, and each part makes its own QCoreApplication before it opens a book.
int main(int argc, char** argv)
{
    if (argc == 3 && qstrcmp(argv[1], RecordAndWait) == 0) {
        QCoreApplication application(argc, argv);
        ReceiptStore store(BookAddress::Parse(QString::fromLocal8Bit(argv[2])));
        store.Record(Sample());
        std::puts("recorded");
        // Without this the line could wait in the buffer of a pipe, and the parent, which kills
        // the child on reading it, would wait in vain.
        std::fflush(stdout);
        // Keeps the store open until the parent kills the process. If the parent goes first, its
        // end of the pipe closes and the child ends as well.
        while (std::fgetc(stdin) != EOF) {
        }
        return 0;
    }
    // Gives a result only when the arguments ask for this part; otherwise the value is empty and
    // main goes on.
    if (const std::optional<int> desk = RunIssueNext(argc, argv, [](const QString& number) { return Sample(number); }))
        return *desk;
    if (argc == 5 && qstrcmp(argv[1], RecordMany) == 0) {
        QCoreApplication application(argc, argv);
        try {
            ReceiptStore store(BookAddress::Parse(QString::fromLocal8Bit(argv[2])));
            for (int i = 0; i < std::atoi(argv[4]); ++i)
                store.Record(Sample(QString::fromLocal8Bit(argv[3]) + QString::number(i)));
        } catch (const EBookError& error) {
            // The parent shows this text when a child fails, and tells the failure from the exit
            // code of 1.
            std::fputs(error.what(), stderr);
            return 1;
        }
        return 0;
    }
    QCoreApplication application(argc, argv);
    // Every test on a file, then on the server (where it makes sense).
    ReceiptStoreTest onFile(false);
    // The failed tests of both runs are added up, so one that fails on a single engine is enough
    // for an exit code other than 0.
    int failed = QTest::qExec(&onFile, RunArguments(0));
    std::fputs("********* The same on a PostgreSQL server *********\n", stdout);
    ReceiptStoreTest onServer(true);
    failed += QTest::qExec(&onServer, RunArguments(1));
    return failed;
}

#include "tst_receiptstore.moc"
