// Work run on another thread with its answer delivered back on the caller's
// thread: written once, for the book's service and whoever else needs it.
#pragma once

#include <QMetaObject>
#include <QObject>
#include <QPointer>

#include <exception>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

// What a task run elsewhere came to: its value, or what it threw.
template <class T> class Outcome
{
public:
    static Outcome Of(T value)
    {
        Outcome outcome;
        outcome.value_.emplace(std::move(value));
        return outcome;
    }
    static Outcome Failed(std::exception_ptr error)
    {
        Outcome outcome;
        outcome.error_ = std::move(error);
        return outcome;
    }

    bool Ok() const { return !error_; }
    std::exception_ptr Error() const { return error_; }
    // The value; throws what the task threw.
    T& Get()
    {
        if (error_)
            std::rethrow_exception(error_);
        return *value_;
    }

private:
    std::optional<T> value_;
    std::exception_ptr error_;
};

template <> class Outcome<void>
{
public:
    static Outcome Of() { return {}; }
    static Outcome Failed(std::exception_ptr error)
    {
        Outcome outcome;
        outcome.error_ = std::move(error);
        return outcome;
    }
    bool Ok() const { return !error_; }
    std::exception_ptr Error() const { return error_; }
    void Get() const
    {
        if (error_)
            std::rethrow_exception(error_);
    }

private:
    std::exception_ptr error_;
};

namespace Async {

// Runs task, keeping what it throws.
template <class Task> auto Capture(Task& task) -> Outcome<std::invoke_result_t<Task&>>
{
    using Result = std::invoke_result_t<Task&>;
    try {
        if constexpr (std::is_void_v<Result>) {
            task();
            return Outcome<void>::Of();
        } else {
            return Outcome<Result>::Of(task());
        }
    } catch (...) {
        return Outcome<Result>::Failed(std::current_exception());
    }
}

// The lock every hand-off between threads passes through (see Post).
inline std::mutex& HandoffLock()
{
    static std::mutex lock;
    return lock;
}

// Runs task on the thread of receiver, after whatever was posted there
// before. Qt's event queue orders the hand-off with locks of its own, inside
// Qt, which a thread checker cannot see in a Qt not built for it; the post
// and the task's start also pass through one lock of ours, so that what the
// task carries is written, for any checker, before the other thread reads it.
// Never held while a task runs, and never across a wait.
template <class Task> void Post(QObject* receiver, Task task)
{
    const std::lock_guard lock(HandoffLock());
    QMetaObject::invokeMethod(
        receiver,
        [task = std::move(task)]() mutable {
            {
                const std::lock_guard taken(HandoffLock());
            }
            task();
        },
        Qt::QueuedConnection);
}

// Runs task on the thread of executor (after whatever was posted there
// before), then callback(outcome) on the thread this is called from, unless
// context is gone by then. The answer goes through a relay of the caller's
// thread's own, which nothing else deletes: context may go at any moment on
// its thread without the executor's thread ever touching it.
template <class Task, class Callback>
void RunThenCallback(QObject* executor, Task task, QObject* context, Callback callback)
{
    auto* relay = new QObject;
    Post(executor,
         [task = std::move(task), relay, guard = QPointer<QObject>(context), callback = std::move(callback)]() mutable {
             auto outcome = Capture(task);
             Post(relay, [relay, guard, callback = std::move(callback), outcome = std::move(outcome)]() mutable {
                 relay->deleteLater();
                 if (guard)
                     callback(outcome);
             });
         });
}

} // namespace Async
