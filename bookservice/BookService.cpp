// The book's service: its thread, the store opened there, and the caller's wait.
#include "bookservice/BookService.h"

#include "platform/ThreadEnd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

namespace {

// How long closing waits for a job still running on a file: its busy timeout.
constexpr std::chrono::milliseconds LetGoAfter{5000};

// The held job this thread serves, and its service's: one at a time per
// thread, the outer one again once an inner one ends.
struct Held
{
    const BookService* service = nullptr;
    Handoff* handoff = nullptr;
};
thread_local Held heldHere;

std::function<BookService::Waiting(const QString&)>& Presenter()
{
    static std::function<BookService::Waiting(const QString&)> presenter;
    return presenter;
}

} // namespace

BookService::BookService(const BookAddress& address, const QString& password) : address_(address)
{
    thread_ = new QThread;
    thread_->setObjectName(QStringLiteral("BookService"));
    worker_ = new Worker(address, password);
    worker_->moveToThread(thread_);
    QObject::connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_->start();
}

BookService::~BookService()
{
    // A file's job ends within the busy timeout, and the file is let go
    // before its folder may be; a server's job may wait on a silent network,
    // which is waited for only as long as the owner allows. Read before the
    // close is queued: once it has run, the worker may be gone with its
    // thread.
    const bool server = address_.IsServer();
    const bool mayHang = server && worker_->pending.load() > 0;
    // The book is closed on the thread that opened it, after the jobs before,
    // and with it what the connection's TLS kept for the thread.
    Worker* worker = worker_;
    const auto systemThread = std::make_shared<std::atomic<qint64>>(0);
    Async::Post(worker_, [worker, server, systemThread] {
        worker->Close();
        if (server)
            ReceiptStore::ThreadOver();
        systemThread->store(Platform::CurrentThreadId());
        QThread::currentThread()->quit();
    });
    if (thread_->wait(QDeadlineTimer(mayHang ? serverPatience_ : LetGoAfter))) {
        delete thread_;
        // Told finished, the thread still lets go of its thread-local data:
        // a process that exits right after (a batch) ends with nothing of
        // it left running.
        Platform::WaitUntilThreadGone(systemThread->load(), std::chrono::seconds(1));
        return;
    }
    // Stuck on a silent server: it ends by itself once its wait does.
    QObject::connect(thread_, &QThread::finished, thread_, &QObject::deleteLater);
}

Handoff* BookService::HeldHere() const
{
    return heldHere.service == this ? heldHere.handoff : nullptr;
}

BookService::Serving::Serving(const BookService& service, Handoff& handoff)
    : outerService_(heldHere.service), outerHandoff_(heldHere.handoff)
{
    heldHere = {&service, &handoff};
}

BookService::Serving::~Serving()
{
    heldHere = {outerService_, outerHandoff_};
}

ReceiptStore& BookService::Worker::Store()
{
    if (!store)
        store = std::make_unique<ReceiptStore>(address, password);
    return *store;
}

void BookService::SetWaitPresenter(std::function<Waiting(const QString& what)> presenter)
{
    Presenter() = std::move(presenter);
}

void BookService::RunWait(QEventLoop& loop, const std::function<bool()>& done, const QString& what)
{
    // Quick jobs end before anything is shown, and keys typed meanwhile wait
    // for them rather than land in a field that is about to change.
    QTimer slow;
    slow.setSingleShot(true);
    QObject::connect(&slow, &QTimer::timeout, &loop, &QEventLoop::quit);
    slow.start(SlowAfter);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    if (done())
        return;
    Waiting waiting = Presenter() ? Presenter()(what) : Waiting{};
    bool gaveUp = false;
    if (waiting.shown)
        waiting.shown([&] {
            gaveUp = true;
            loop.quit();
        });
    while (!done() && !gaveUp)
        loop.exec();
    if (waiting.hidden)
        waiting.hidden();
}
