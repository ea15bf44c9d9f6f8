// The book's service for a caller without a window: a held job hands work back to its caller, whose questions
// meanwhile run inside the job, on the service's thread.
#include "bookservice/BookService.h"

#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <stdexcept>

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

private:
    QTemporaryDir dir_;
};

QTEST_GUILESS_MAIN(BookServiceTest)
#include "tst_bookservice.moc"
