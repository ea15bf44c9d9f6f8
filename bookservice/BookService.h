// The book's service: the one connection to the receipt book, on a thread of
// its own, taking jobs in order; the windows never touch the connection and
// never wait on it with their events stopped.
#pragma once

#include "book/ReceiptStore.h"
#include "bookaddress/BookAddress.h"
#include "bookservice/AsyncCall.h"
#include "bookservice/Handoff.h"

#include <QEventLoop>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>

class QThread;

// Thrown by Wait when the user gave up waiting: the job still runs to its
// end on the service, and its answer is dropped.
class EGaveUp : public Exception
{
public:
    EGaveUp() : Exception(QStringLiteral("a espera pelo livro de recibos foi interrompida")) {}
};

// The receipt book behind a queue of jobs, run in order on one thread.
class BookService : public QObject
{
    Q_OBJECT

public:
    // The book is opened on the service's thread by its first job (and again
    // by the next one when it could not be). The password is the server's.
    BookService(const BookAddress& address, const QString& password = {});
    // Jobs still queued run to their end on the service's thread, which then
    // closes the book: a file's are waited for (at most its busy timeout), a
    // server's, which may hang on a silent network, only as long as
    // SetServerPatience allows (by default not at all); the thread ends by
    // itself after them.
    ~BookService() override;
    BookService(const BookService&) = delete;
    BookService& operator=(const BookService&) = delete;

    BookAddress Address() const { return address_; }

    // How long closing waits for a server's jobs still queued. A window
    // waits for none, and goes on; a process that exits right after (a
    // batch) waits a bounded while, so that the connection is closed before
    // the process ends rather than torn down with it.
    void SetServerPatience(std::chrono::milliseconds patience) { serverPatience_ = patience; }

    // Runs job(store) on the service, after the jobs before it; then
    // callback(Outcome) on the caller's thread, unless context is gone.
    template <class Job, class Callback> void Then(Job job, QObject* context, Callback callback)
    {
        Async::RunThenCallback(worker_, Bound(std::move(job)), context, std::move(callback));
    }

    // How a wait that takes long is shown: shown(giveUp) once the job has
    // taken SlowAfter, with what ends the wait; hidden() when it is over.
    struct Waiting
    {
        QString what;
        std::function<void(const std::function<void()>& giveUp)> shown;
        std::function<void()> hidden;
    };
    static constexpr std::chrono::milliseconds SlowAfter{300};
    // The window's way of showing a slow wait, handed once at start-up;
    // Wait uses it when a call gives none.
    static void SetWaitPresenter(std::function<Waiting(const QString& what)> presenter);

    // Runs job(store) on the service while the caller's thread keeps turning
    // its event loop: the windows are painted and timers run, the user's
    // input is held back until the wait is shown, and then goes to what it
    // shows. Returns the job's value or throws what it threw; EGaveUp when
    // the user gave up.
    template <class Job> auto Wait(Job job, const QString& what) -> std::invoke_result_t<Job&, ReceiptStore&>
    {
        using Result = std::invoke_result_t<Job&, ReceiptStore&>;
        QEventLoop loop;
        std::optional<Outcome<Result>> answer;
        Then(std::move(job), &loop, [&](Outcome<Result>& outcome) {
            answer.emplace(std::move(outcome));
            loop.quit();
        });
        RunWait(
            loop, [&] { return answer.has_value(); }, what);
        if (!answer)
            throw EGaveUp();
        return answer->Get();
    }

    // Runs job(store) on the service and blocks the caller until it is done:
    // only for a caller without a window (a batch); a window's list uses
    // Soon. Called from a task a held job handed back, it runs inside that
    // job, in its transaction.
    template <class Job> auto Call(Job job) -> std::invoke_result_t<Job&, ReceiptStore&>
    {
        using Result = std::invoke_result_t<Job&, ReceiptStore&>;
        auto bound = Bound(std::move(job));
        std::optional<Outcome<Result>> answer;
        if (Handoff* held = HeldHere(); held) {
            held->Across(Handoff::Caller, [&] { answer.emplace(Async::Capture(bound)); });
            return answer->Get();
        }
        std::mutex lock;
        std::condition_variable answered;
        Async::Post(worker_, [&] {
            auto outcome = Async::Capture(bound);
            const std::lock_guard held(lock);
            answer.emplace(std::move(outcome));
            answered.notify_one();
        });
        std::unique_lock held(lock);
        answered.wait(held, [&] { return answer.has_value(); });
        return answer->Get();
    }

    // Runs job(store) on the service and waits for it at most `patience`,
    // the caller's events stopped meanwhile: callback(Outcome) runs at once
    // when the job ended in time (true), else later on the caller's thread,
    // unless context is gone by then. For reads that a book answers at once
    // (a list's next rows), and that a silent server must not hold.
    template <class Job, class Callback>
    bool Soon(Job job, std::chrono::milliseconds patience, QObject* context, Callback callback)
    {
        using Result = std::invoke_result_t<Job&, ReceiptStore&>;
        struct Meeting
        {
            std::mutex mutex;
            std::condition_variable answered;
            std::optional<Outcome<Result>> answer;
            bool late = false;
        };
        const auto meeting = std::make_shared<Meeting>();
        // The late answer goes through a relay of the caller's thread, as Then's does.
        auto* relay = new QObject;
        Async::Post(worker_, [bound = Bound(std::move(job)), meeting, relay, guard = QPointer<QObject>(context),
                              callback]() mutable {
            auto outcome = Async::Capture(bound);
            const std::lock_guard lock(meeting->mutex);
            if (!meeting->late) {
                meeting->answer.emplace(std::move(outcome));
                meeting->answered.notify_all();
                return;
            }
            Async::Post(relay, [relay, guard, callback = std::move(callback), outcome = std::move(outcome)]() mutable {
                relay->deleteLater();
                if (guard)
                    callback(outcome);
            });
        });
        std::unique_lock lock(meeting->mutex);
        if (!meeting->answered.wait_for(lock, patience, [&] { return meeting->answer.has_value(); })) {
            meeting->late = true;
            return false;
        }
        Outcome<Result> outcome = std::move(*meeting->answer);
        lock.unlock();
        delete relay;
        callback(outcome);
        return true;
    }

    // What a held job hands back to its caller: back(task) runs task on the
    // caller's thread while the job waits, and rethrows what it threw.
    class Back
    {
    public:
        explicit Back(Handoff& handoff) : handoff_(handoff) {}
        void operator()(const std::function<void()>& task) { handoff_.Across(Handoff::Service, task); }

    private:
        Handoff& handoff_;
    };

    // For a caller without a window (a batch), which may stop its thread
    // for the answer: runs job(store, back) on the service, after the jobs
    // before it, and blocks until it ends; returns its value or throws what
    // it threw. The job runs on the caller's thread, through back, what only
    // the caller may do (drawing pages under the book's lock, say), and what
    // that asks of the book through Call runs on the service inside the job.
    template <class Job> auto Hold(Job job) -> std::invoke_result_t<Job&, ReceiptStore&, Back&>
    {
        using Result = std::invoke_result_t<Job&, ReceiptStore&, Back&>;
        std::optional<Outcome<Result>> answer;
        // Asked from a task of a held job: run inside that job, as Call is.
        if (Handoff* held = HeldHere(); held) {
            Back back(*held);
            auto bound = Bound([&](ReceiptStore& store) { return job(store, back); });
            held->Across(Handoff::Caller, [&] { answer.emplace(Async::Capture(bound)); });
            return answer->Get();
        }
        Handoff handoff;
        Back back(handoff);
        auto bound = Bound([&](ReceiptStore& store) { return job(store, back); });
        bool over = false;
        Async::Post(worker_, [&] {
            answer.emplace(Async::Capture(bound));
            handoff.Finish(over);
        });
        const Serving serving(*this, handoff);
        handoff.Serve(Handoff::Caller, [&] { return over; });
        return answer->Get();
    }

    // Runs job(store) on the service after the jobs before it, answering
    // nothing: the job keeps what became of it itself.
    template <class Job> void Post(Job job)
    {
        Async::Post(worker_, [bound = Bound(std::move(job))]() mutable { Async::Capture(bound); });
    }

    // Lives on the service's thread and owns the store there.
    class Worker : public QObject
    {
    public:
        Worker(const BookAddress& address, const QString& password) : address(address), password(password) {}
        // The store, opened on first use; throws EBookError when it cannot
        // be opened, and the next job tries again.
        ReceiptStore& Store();
        void Close() { store.reset(); }
        // Jobs posted and not yet ended.
        std::atomic<int> pending = 0;

    private:
        const BookAddress address;
        const QString password;
        std::unique_ptr<ReceiptStore> store;
    };

private:
    // The job with its store, counted from when it is posted to when it ends.
    template <class Job> auto Bound(Job job)
    {
        worker_->pending.fetch_add(1);
        return [job = std::move(job), worker = worker_]() mutable {
            struct Done
            {
                Worker* worker;
                ~Done() { worker->pending.fetch_sub(1); }
            } done{worker};
            return job(worker->Store());
        };
    }
    void RunWait(QEventLoop& loop, const std::function<bool()>& done, const QString& what);

    // The held job of this service whose tasks this thread runs now, if any.
    Handoff* HeldHere() const;
    // This thread serving a held job of the service, while it lives.
    class Serving
    {
    public:
        Serving(const BookService& service, Handoff& handoff);
        ~Serving();
        Serving(const Serving&) = delete;
        Serving& operator=(const Serving&) = delete;

    private:
        const BookService* outerService_;
        Handoff* outerHandoff_;
    };

    BookAddress address_;
    std::chrono::milliseconds serverPatience_{0};
    QThread* thread_ = nullptr;
    Worker* worker_ = nullptr;
};
