// Issuing without a window: the questions before a receipt is issued into a
// real book, and the record made while it is printed; on a file, and again on
// a PostgreSQL server.
#include "issuing/Issuing.h"
#include "tests/support/TestRuns.h"
#include "tests/support/TestServer.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>
#include <memory>
#include <vector>

namespace {

// A receipt with nothing to find, under any regional settings.
Receipt Sound(const QString& number, const QString& payer = QStringLiteral("Fulano de Tal"))
{
    Receipt r;
    r.Number = number;
    // The text, the centavos and the words state one amount: 1500 reais, which is 150000 centavos.
    // A case that wants a finding changes some of the three and leaves the rest, as
    // whatIsWrongIsRefusedNotAsked_data does when it sets 2000 reais beside the words for 1500.
    r.Value = QStringLiteral("1500");
    r.ValueCentavos = 150000;
    r.AmountInWords = QStringLiteral("Um Mil, e Quinhentos Reais.");
    r.ReceivedFrom = payer;
    r.Date = QStringLiteral("20 de dezembro de 2026");
    // A CPF whose last two digits follow from the nine before them: the weighted sums give 2 and
    // then 5, so a check of the digits finds nothing here.
    r.IssuerId = QStringLiteral("529.982.247-25");
    return r;
}

using Kind = Issuing::Question::Kind;

} // namespace

// Runs its slots against one engine, chosen by server_; main makes one object for files and one
// for the server. A test puts a book into some state through ReceiptStore, calls Issuing::Prepare
// for the questions or Record and RecordBatch for the issue itself, and then reads the book back
// to see what was really kept.
class IssuingTest : public QObject
{
    Q_OBJECT

public:
    explicit IssuingTest(bool server) : server_(server) {}

private:
    const bool server_;
    QTemporaryDir dir_;
    // Counts up over the whole run and is not reset by cleanup(), because dir_ lasts as long as
    // the object: the first file is livro1.db, and a name used twice would give a test the
    // receipts of an earlier one.
    int books_ = 0;
    // Owns the server's databases until cleanup(). The stores a test opens on them are its local
    // variables, so they are closed before their databases go.
    std::vector<std::unique_ptr<TestDatabase>> databases_;

    // A book of its own on this run's engine: a new file, or a fresh database.
    BookAddress NewBook()
    {
        if (!server_)
            return BookAddress::File(dir_.filePath(QStringLiteral("livro%1.db").arg(++books_)));
        return databases_.emplace_back(std::make_unique<TestDatabase>())->Address();
    }

private slots:
    void init()
    {
        // A skip in init() keeps the test's body from running at all. The run on files does not
        // even ask for a server, since server_ is looked at first.
        if (server_ && !HaveTestServer())
            QSKIP(NoTestServer);
    }
    void cleanup() { databases_.clear(); }

    // Number 7 is in the book so that there is something to clash with, and 8 is free. The empty
    // before.number means that the receipt keeps the number it came with; it is filled when
    // Prepare takes one from the book, as in the next test.
    void aSoundReceiptWithAFreeNumberAsksNothing()
    {
        ReceiptStore book(NewBook());
        QVERIFY(book.IssueOne(Sound(QStringLiteral("7"))).id > 0);
        const Issuing::Before before = Issuing::Prepare(Sound(QStringLiteral("8")), &book, {}, {});
        QVERIFY(before.number.isEmpty());
        QVERIFY(before.questions.empty());
    }

    // Prepare settles the number first and hands the callback a receipt that already carries it: 7
    // is the largest in the book, so the callback sees 8, though the receipt passed in has none.
    // The empty list it returns means that it found nothing.
    void anUnnumberedReceiptTakesTheBooksNextNumberBeforeTheChecks()
    {
        ReceiptStore book(NewBook());
        QVERIFY(book.IssueOne(Sound(QStringLiteral("7"))).id > 0);
        // The checks see the number it takes: the page would print it.
        QStringList checked;
        const Issuing::Before before = Issuing::Prepare(Sound(QString()), &book, {}, [&](const Receipt& receipt) {
            checked << receipt.Number;
            return QStringList();
        });
        QCOMPARE(before.number, QStringLiteral("8"));
        QCOMPARE(checked, QStringList{"8"});
        QVERIFY(before.questions.empty());
    }

    void questionsComeInTheirOrder()
    {
        ReceiptStore book(NewBook());
        QVERIFY(book.IssueOne(Sound(QStringLiteral("7"), QStringLiteral("Ciclano"))).id > 0);
        Receipt receipt = Sound(QStringLiteral("7"));
        // The empty date must not bring a question of its own: two are expected in all, one for
        // whatever the checks find and one for the number.
        receipt.Date.clear();
        const Issuing::Before before =
            Issuing::Prepare(receipt, &book, {}, [](const Receipt&) { return QStringList{"Referente"}; });
        QCOMPARE(before.questions.size(), std::size_t(2));
        // The checks' findings first, then the number another receipt holds,
        // with the next free one offered.
        QCOMPARE(before.questions[0].kind, Kind::Ask);
        QVERIFY2(before.questions[0].text.contains(QStringLiteral("Referente")), qPrintable(before.questions[0].text));
        // Only the question about a taken number offers another. With 7 as the largest in the
        // book, that one offers 8 below.
        QVERIFY(before.questions[0].number.isEmpty());
        QCOMPARE(before.questions[1].kind, Kind::Ask);
        QVERIFY2(before.questions[1].text.startsWith(QStringLiteral("O recibo Nº 7 já foi emitido em ")),
                 qPrintable(before.questions[1].text));
        QVERIFY(before.questions[1].text.contains(QStringLiteral("para Ciclano")));
        QCOMPARE(before.questions[1].number, QStringLiteral("8"));
    }

    // Voiding frees number 7, so nothing is asked about a number taken; the one question left
    // comes from the second part of Origin, the voided receipt that is being issued anew, and it
    // quotes the reason given to Void.
    void aCancelledReceiptIssuedAgainIsAskedAbout()
    {
        ReceiptStore book(NewBook());
        const qint64 id = book.IssueOne(Sound(QStringLiteral("7"))).id;
        book.Void(id, QStringLiteral("valor errado"));
        const Issuing::Origin origin{std::nullopt, book.Find(id)};
        const Issuing::Before before = Issuing::Prepare(Sound(QStringLiteral("7")), &book, origin, {});
        QCOMPARE(before.questions.size(), std::size_t(1));
        QCOMPARE(before.questions[0].kind, Kind::Ask);
        QVERIFY2(before.questions[0].text.contains(QStringLiteral("(valor errado). Emitir um novo recibo com o mesmo "
                                                                  "número?")),
                 qPrintable(before.questions[0].text));
    }

    // The first part of Origin holds the receipt being printed again. With it set, number 7 does
    // not count as taken by that very receipt, and Record runs the print callback and raises the
    // reprints of the existing row from 0 to 1.
    void aReprintAsksNothingAndIsCounted()
    {
        ReceiptStore book(NewBook());
        const qint64 id = book.IssueOne(Sound(QStringLiteral("7"))).id;
        const Issuing::Origin origin{book.Find(id), std::nullopt};
        QVERIFY(Issuing::Prepare(Sound(QStringLiteral("7")), &book, origin, {}).questions.empty());
        bool printed = false;
        const Issuing::Recorded recorded =
            Issuing::Record(book, Sound(QStringLiteral("7")), origin, [&] { printed = true; });
        QVERIFY(printed);
        QVERIFY(recorded.reprint);
        QCOMPARE(book.Find(id)->reprints, 1);
    }

    // What Prepare answers holds only for the moment it is asked. Record therefore looks at the
    // number again before it calls the print callback, and on a clash returns id 0 with the
    // question to ask, here offering 8.
    void aNumberTakenMeanwhileIsAskedAgainAndNothingIsPrinted()
    {
        // The address is kept because two stores must open the same book; a second NewBook() would
        // give another one.
        const BookAddress path = NewBook();
        ReceiptStore book(path);
        QVERIFY(Issuing::Prepare(Sound(QStringLiteral("7")), &book, {}, {}).questions.empty());
        // Another program takes the number after the questions.
        ReceiptStore other(path);
        QVERIFY(other.IssueOne(Sound(QStringLiteral("7"), QStringLiteral("Intruso"))).id > 0);
        bool printed = false;
        const Issuing::Recorded recorded =
            Issuing::Record(book, Sound(QStringLiteral("7")), {}, [&] { printed = true; });
        QVERIFY(!printed);
        QCOMPARE(recorded.id, 0);
        QVERIFY(recorded.taken);
        QCOMPARE(recorded.taken->number, QStringLiteral("8"));
        QVERIFY(recorded.taken->text.contains(QStringLiteral("para Intruso")));
    }

    // A batch's numbers under the lock: the batch's own, taken meanwhile by
    // another program, all move after the largest in the book and the
    // largest the rows give, and the pages are drawn again once; a number a
    // row gives itself, taken, refuses the batch, as do numbers that would
    // pass 18 digits; refused, nothing is recorded.
    void aBatchTakesItsNumbersUnderTheLock_data()
    {
        QTest::addColumn<QStringList>("inBook");     // recorded meanwhile by another program
        QTest::addColumn<QStringList>("numbers");    // the batch's, before the lock
        QTest::addColumn<QList<bool>>("batchGives"); // of each
        QTest::addColumn<QStringList>("recorded");   // as recorded; empty when refused
        QTest::addColumn<int>("redrawn");
        QTest::addColumn<int>("refusedAt"); // -1: not refused for a number taken
        QTest::newRow("nothing taken") << QStringList{"1"} << QStringList{"2", "9", "3"}
                                       << QList<bool>{true, false, true} << QStringList{"2", "9", "3"} << 0 << -1;
        // The larger of 3 in the book and 9 in the rows is 9, so the batch's own numbers become 10
        // and 11 in the order of their rows, and the row that gives 9 keeps it between them.
        QTest::newRow("the batch's own taken: after the largest the rows give")
            << QStringList{"3"} << QStringList{"2", "9", "3"} << QList<bool>{true, false, true}
            << QStringList{"10", "9", "11"} << 1 << -1;
        // Here 40 in the book is larger than the 9 a row gives, so the new numbers start at 41.
        QTest::newRow("the batch's own taken: after the largest in the book")
            << QStringList{"2", "40"} << QStringList{"2", "9", "3"} << QList<bool>{true, false, true}
            << QStringList{"41", "9", "42"} << 1 << -1;
        // 009 and 9 are one number. The row at index 1 gives it itself, so it may not be changed:
        // the batch is refused at 1 and no page is drawn again.
        QTest::newRow("a number a row gives, taken") << QStringList{"009"} << QStringList{"2", "9", "3"}
                                                     << QList<bool>{true, false, true} << QStringList{} << 0 << 1;
        // The batch's 2 is taken, so its new number would have to follow 999999999999999999, which
        // has 18 digits already; one more makes 19. With refusedAt at -1 and nothing recorded, the
        // test expects NumbersTooLong.
        QTest::newRow("past 18 digits") << QStringList{"2", "999999999999999999"} << QStringList{"2"}
                                        << QList<bool>{true} << QStringList{} << 0 << -1;
    }

    void aBatchTakesItsNumbersUnderTheLock()
    {
        QFETCH(QStringList, inBook);
        QFETCH(QStringList, numbers);
        QFETCH(QList<bool>, batchGives);
        QFETCH(QStringList, recorded);
        QFETCH(int, redrawn);
        QFETCH(int, refusedAt);
        const BookAddress path = NewBook();
        ReceiptStore book(path);
        Issuing::CheckBeforeBatch(book);
        Issuing::BatchNumbers batch;
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            batch.numbers.push_back(numbers[i]);
            batch.batchGives.push_back(batchGives[i]);
            // Only the numbers that rows give themselves count here. Of 2, 9 and 3 that is the 9;
            // in a batch that gives every number itself, largestGiven stays unset.
            if (!batchGives[i])
                batch.largestGiven = std::max(batch.largestGiven.value_or(0), numbers[i].toLongLong());
        }
        // The rows carry no number of their own: what is recorded comes from batch.numbers. The
        // payer Lote tells them from the receipts of Outro when the book is read back.
        const std::vector<Receipt> receipts(std::size_t(numbers.size()), Sound(QString(), QStringLiteral("Lote")));
        const auto feed = [&] {
            // Each call of feed makes a reader with its own next, starting at the first row, so
            // the rows can be read again from the start. The reader returns false when there are
            // no more.
            return [&, next = std::size_t(0)](Receipt& receipt) mutable {
                if (next == receipts.size())
                    return false;
                receipt = receipts[next++];
                return true;
            };
        };
        {
            // The other program comes in after the batch's numbers are settled and before
            // RecordBatch takes the lock, and its store is closed again at the end of this block.
            ReceiptStore other(path);
            for (const QString& number : inBook)
                QVERIFY(other.IssueOne(Sound(number, QStringLiteral("Outro"))).id > 0);
        }
        int redraws = 0;
        bool issued = false;
        // The batch is either recorded or refused, and recorded says which is due: it must be
        // filled when RecordBatch returns and empty when it throws.
        try {
            Issuing::RecordBatch(
                book, batch, feed, [&] { ++redraws; }, [&] { issued = true; }, std::nullopt);
            QVERIFY(!recorded.isEmpty());
        } catch (const Issuing::EBatchRefused& refused) {
            QVERIFY(recorded.isEmpty());
            QCOMPARE(refused.kind, refusedAt >= 0 ? Issuing::EBatchRefused::Kind::NumberTaken
                                                  : Issuing::EBatchRefused::Kind::NumbersTooLong);
            if (refusedAt >= 0) {
                QCOMPARE(refused.index, std::size_t(refusedAt));
                QCOMPARE(refused.takenBy.receipt.ReceivedFrom, QStringLiteral("Outro"));
            } else {
                QCOMPARE(refused.last, qint64(999999999999999999));
            }
        }
        // Checked after a refusal too: both refused cases expect no redrawing and no call of the
        // last callback.
        QCOMPARE(redraws, redrawn);
        QCOMPARE(issued, !recorded.isEmpty());
        QStringList inTheBook;
        for (const StoredReceipt& stored : book.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100))
            if (stored.receipt.ReceivedFrom == QStringLiteral("Lote"))
                inTheBook << stored.receipt.Number;
        QCOMPARE(inTheBook, recorded);
    }

    // With no book there is nothing to take a next number from, so the empty number stays empty
    // and is an error, not something the user may wave through.
    void withoutABookOnlyTheChecksAreAsked()
    {
        Receipt receipt = Sound(QString());
        const Issuing::Before before = Issuing::Prepare(receipt, nullptr, {}, {});
        QVERIFY(before.number.isEmpty());
        QCOMPARE(before.questions.size(), std::size_t(1)); // the empty number
        QCOMPARE(before.questions[0].kind, Kind::Error);
    }

    // What the batch refuses is no question: the receipt is not issued, and
    // nothing after it is asked. Only what the batch warns of is asked.
    void whatIsWrongIsRefusedNotAsked_data()
    {
        QTest::addColumn<Receipt>("receipt");
        QTest::addColumn<QString>("finding");

        Receipt r = Sound(QStringLiteral("7"));
        r.Value = QStringLiteral("1e308");
        r.ValueCentavos.reset();
        // The words go as well, so that the only thing left to find is the value itself.
        r.AmountInWords.clear();
        QTest::newRow("out of range") << r << "O valor 1e308 está fora do intervalo";
        r = Sound(QStringLiteral("7"));
        r.Value = QStringLiteral("2000");
        // The amount is now 2000 reais in text and centavos, while the words still say 1500.
        r.ValueCentavos = 200000;
        QTest::newRow("the words of another amount") << r << "; o valor é R$ ";
        r = Sound(QStringLiteral("7"));
        // The NUL is put in as a QChar between two literals, so that it stands inside the name and
        // the text goes on after it.
        r.ReceivedFrom = QStringLiteral("Jo") + QChar(0) + QStringLiteral("ão");
        QTest::newRow("a NUL") << r << "caractere de controle (U+0000)";
        r = Sound(QStringLiteral("7"));
        r.ReceivedFrom.clear();
        // The empty payer is refused, while an empty date alone would only be asked about. The
        // test requires that the answer says nothing of the date.
        r.Date.clear();
        QTest::newRow("no payer, and no date") << r << "\"Recebi (emos) de\" está vazio";
    }

    void whatIsWrongIsRefusedNotAsked()
    {
        QFETCH(Receipt, receipt);
        QFETCH(QString, finding);
        ReceiptStore book(NewBook());
        // Ciclano holds number 7, which is also the number of each case. If Prepare went on after
        // the error, a second question would come and the count of one below would fail.
        QVERIFY(book.IssueOne(Sound(QStringLiteral("7"), QStringLiteral("Ciclano"))).id > 0);
        const Issuing::Before before = Issuing::Prepare(receipt, &book, {}, {});
        QCOMPARE(before.questions.size(), std::size_t(1));
        QCOMPARE(before.questions[0].kind, Kind::Error);
        QVERIFY2(before.questions[0].text.contains(finding), qPrintable(before.questions[0].text));
        QVERIFY(!before.questions[0].text.contains(QStringLiteral("assim mesmo")));
        QVERIFY(!before.questions[0].text.contains(QStringLiteral("data")));
    }

    // The book itself takes no receipt without its value in centavos, alone
    // or in a batch, and keeps what it holds.
    void theBookRefusesAReceiptWithoutCentavos()
    {
        ReceiptStore book(NewBook());
        Receipt r = Sound(QStringLiteral("8"));
        r.Value = QStringLiteral("1e308");
        r.ValueCentavos.reset();
        QVERIFY_THROWS_EXCEPTION(EBookError, book.IssueOne(r));
        // The sound receipt 9 comes first in the batch, so the empty list below shows that it was
        // not kept when the one after it was refused.
        QVERIFY_THROWS_EXCEPTION(EBookError, book.RecordAll({Sound(QStringLiteral("9")), r}));
        QVERIFY(book.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100).empty());
        try {
            // The callback stands for the printing and must not run: QFAIL inside it marks the
            // test as failed, although it returns only from the lambda.
            book.IssueOne(r, [] { QFAIL("printed"); });
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QStringLiteral("\"1e308\"")), qPrintable(error.Message()));
        }
        // Nor a NUL, which a server refuses in words that say nothing of it.
        r = Sound(QStringLiteral("8"), QStringLiteral("Jo") + QChar(0) + QStringLiteral("ão"));
        try {
            book.IssueOne(r, [] { QFAIL("printed"); });
            QFAIL("recorded");
        } catch (const EBookError& error) {
            QVERIFY2(error.Message().contains(QStringLiteral("caractere de controle (U+0000)")),
                     qPrintable(error.Message()));
        }
        QVERIFY(book.List({}, {ReceiptOrder::IssuedAt, false}, 0, 100).empty());
    }
};

// qExec returns how many tests failed, and the two runs are added up, so the program ends with 0
// only when the file run and the server run both passed.
int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    IssuingTest onFile(false);
    int failed = QTest::qExec(&onFile, RunArguments(0));
    std::fputs("********* The same on a PostgreSQL server *********\n", stdout);
    IssuingTest onServer(true);
    failed += QTest::qExec(&onServer, RunArguments(1));
    return failed;
}
#include "tst_issuing.moc"
