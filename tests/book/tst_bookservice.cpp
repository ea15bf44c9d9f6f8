// The book's service for a caller without a window: a held job hands work back to its caller, whose questions
// meanwhile run inside the job, on the service's thread. For a window: each way of asking, with values made on
// one thread and read on the other (what scripts/tsan watches), in order, every answer on the caller's thread.
#include "bookservice/BookService.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <memory>
#include <stdexcept>
#include <vector>

namespace {

Receipt Sample(const QString& number)
{
    Receipt r;
    r.Number = number;
    r.Value = QStringLiteral("10,00");
    r.ValueCentavos = 1000;
    r.ReceivedFrom = QStringLiteral("Fulano de Tal");
    return r;
}

} // namespace

class BookServiceTest : public QObject
{
    Q_OBJECT

private slots:
    void init() { QVERIFY(dir_.isValid()); }

    // The job's statements on the service's thread, what it hands back on
    // the caller's, and the caller's questions meanwhile inside the job: in
    // its read transaction they see the book as of one moment, whatever
    // another program writes in between.
    void aHeldJobsQuestionsRunInsideItOnTheServicesThread()
    {
        const QString path = dir_.filePath(QStringLiteral("inside.sqlite"));
        BookService service(BookAddress::File(path));
        service.Call([](ReceiptStore& store) { store.Record(Sample(QStringLiteral("1"))); });
        QThread* const caller = QThread::currentThread();
        const auto count = [](ReceiptStore& store) { return store.Summarize({}).count; };
        QThread* jobThread = nullptr;
        QThread* handedBackOn = nullptr;
        QThread* askedOn = nullptr;
        qint64 before = 0;
        qint64 after = 0;
        const int answer = service.Hold([&](ReceiptStore& store, BookService::Back& back) {
            jobThread = QThread::currentThread();
            store.ReadTogether([&] {
                back([&] {
                    handedBackOn = QThread::currentThread();
                    before = service.Call(count);
                    ReceiptStore(path).Record(Sample(QStringLiteral("2")));
                    after = service.Call([&](ReceiptStore& inside) {
                        askedOn = QThread::currentThread();
                        return count(inside);
                    });
                });
            });
            return 7;
        });
        QCOMPARE(answer, 7);
        QVERIFY(jobThread != caller);
        QCOMPARE(handedBackOn, caller);
        QCOMPARE(askedOn, jobThread);
        QCOMPARE(before, 1);
        QCOMPARE(after, 1);
        QCOMPARE(service.Call(count), 2);
    }

    // What a task handed back throws reaches the job, which may undo its
    // work; what the job throws reaches the caller as it was thrown. A job
    // held from inside a handed-back task runs inside the outer one.
    void failuresCrossBackAndHeldJobsNest()
    {
        BookService service(BookAddress::File(dir_.filePath(QStringLiteral("nest.sqlite"))));
        bool jobSawIt = false;
        QVERIFY_THROWS_EXCEPTION(EBookError, service.Hold([&](ReceiptStore&, BookService::Back& back) {
            try {
                back([] { throw std::runtime_error("drawing failed"); });
            } catch (const std::runtime_error&) {
                jobSawIt = true;
            }
            throw EBookError(QStringLiteral("o livro recusou"));
        }));
        QVERIFY(jobSawIt);
        int depth = 0;
        service.Hold([&](ReceiptStore&, BookService::Back& back) {
            back([&] {
                service.Hold([&](ReceiptStore& store, BookService::Back& inner) {
                    store.Record(Sample(QStringLiteral("5")));
                    inner([&] { depth = 2; });
                });
            });
        });
        QCOMPARE(depth, 2);
        QVERIFY(service.Call([](ReceiptStore& store) { return store.ActiveWithNumber(QStringLiteral("5")); }));
    }

    // Jobs posted without an answer run before whatever is asked after
    // them: a batch's staged rows are all in when it records.
    void postedJobsRunInOrderBeforeLaterQuestions()
    {
        BookService service(BookAddress::File(dir_.filePath(QStringLiteral("posted.sqlite"))));
        std::vector<int> ran;
        for (int job = 0; job < 50; ++job)
            service.Post([&ran, job](ReceiptStore& store) {
                store.StageRows({Sample(QString::number(100 + job))});
                ran.push_back(job);
            });
        const int count = service.Call([&](ReceiptStore&) { return int(ran.size()); });
        QCOMPARE(count, 50);
        for (int job = 0; job < 50; ++job)
            QCOMPARE(ran[std::size_t(job)], job);
    }

    // Then, Post, Soon and Call mixed: the book sees them in the order
    // given, and each answer, read on the window's thread, is whole.
    void everyWayOfAskingKeepsTheOrderAndAnswersOnTheCallersThread()
    {
        const BookAddress address = BookAddress::File(dir_.filePath(QStringLiteral("ordem.sqlite")));
        BookService service(address);
        QThread* const caller = QThread::currentThread();
        constexpr int Rounds = 40;
        std::vector<QString> answered;
        int wrongThread = 0;
        QObject context;
        for (int round = 1; round <= Rounds; ++round) {
            const int number = 3 * round - 2;
            service.Then(
                [number](ReceiptStore& store) {
                    store.Record(Sample(QString::number(number)));
                    return QStringLiteral("Pagador %1 gravado").arg(number);
                },
                &context,
                [&](Outcome<QString>& outcome) {
                    wrongThread += QThread::currentThread() != caller;
                    answered.push_back(outcome.Get());
                });
            service.Post([number](ReceiptStore& store) { store.Record(Sample(QString::number(number + 1))); });
            const bool soon = service.Soon(
                [number](ReceiptStore& store) {
                    store.Record(Sample(QString::number(number + 2)));
                    return std::vector<QString>(number + 2, QStringLiteral("linha"));
                },
                std::chrono::seconds(30), &context,
                [&](Outcome<std::vector<QString>>& outcome) {
                    wrongThread += QThread::currentThread() != caller;
                    answered.push_back(QString::number(outcome.Get().size()));
                });
            QVERIFY(soon);
        }
        const std::vector<StoredReceipt> rows = service.Call([](ReceiptStore& store) {
            return store.List({}, {ReceiptOrder::IssuedAt, false}, 0, 1000);
        });
        QTRY_COMPARE(answered.size(), std::size_t(2 * Rounds));
        QCOMPARE(wrongThread, 0);
        QCOMPARE(int(rows.size()), 3 * Rounds);
        for (int index = 0; index < int(rows.size()); ++index)
            QCOMPARE(rows[index].receipt.Number, QString::number(index + 1));
        // Soon answers at once, Then's answers come later: both in order.
        std::vector<QString> thens;
        for (const QString& text : answered)
            if (text.endsWith(QStringLiteral("gravado")))
                thens.push_back(text);
        QCOMPARE(int(thens.size()), Rounds);
        for (int round = 1; round <= Rounds; ++round)
            QCOMPARE(thens[round - 1], QStringLiteral("Pagador %1 gravado").arg(3 * round - 2));
    }

    // A job's failure comes back as what it threw, on the caller's thread;
    // an answer for a caller gone meanwhile is dropped, and the service
    // still closes its book.
    void failuresComeBackAndAnswersForTheGoneAreDropped()
    {
        const BookAddress address = BookAddress::File(dir_.filePath(QStringLiteral("falha.sqlite")));
        auto service = std::make_unique<BookService>(address);
        QString failure;
        QObject context;
        service->Then([](ReceiptStore&) -> int { throw EBookError(QStringLiteral("falhou no serviço")); }, &context,
                      [&](Outcome<int>& outcome) {
                          try {
                              outcome.Get();
                          } catch (const EBookError& error) {
                              failure = error.Message();
                          }
                      });
        bool ranForTheGone = false;
        auto gone = std::make_unique<QObject>();
        service->Then([](ReceiptStore& store) { return store.ProposeNextNumber(); }, gone.get(),
                      [&](Outcome<QString>&) { ranForTheGone = true; });
        gone.reset();
        QTRY_COMPARE(failure, QStringLiteral("falhou no serviço"));
        QCOMPARE(service->Call([](ReceiptStore& store) { return store.ProposeNextNumber(); }), QStringLiteral("1"));
        service.reset();
        QCoreApplication::processEvents();
        QVERIFY(!ranForTheGone);
    }

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(BookServiceTest)
#include "tst_bookservice.moc"
