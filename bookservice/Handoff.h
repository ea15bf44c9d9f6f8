// Two threads taking turns: each runs the other's tasks while it waits for its own.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>

// Between a caller that blocks on a job and the thread that runs it: the
// job hands tasks back to its caller (what only the caller may do, such as
// drawing pages), and the caller, while it runs one, hands tasks to the
// job's thread (the statements of the job's connection). Neither thread
// ever runs the other's kind of task.
class Handoff
{
public:
    enum Side { Caller = 0, Service = 1 };

    // Runs task on the other side and waits for it, meanwhile running the
    // tasks handed to this one. Rethrows what task threw.
    void Across(Side from, const std::function<void()>& task)
    {
        Task handed{&task, false, {}};
        {
            const std::lock_guard lock(mutex_);
            queue_[1 - from].push_back(&handed);
            changed_.notify_all();
        }
        Serve(from, [&] { return handed.done; });
        if (handed.error)
            std::rethrow_exception(handed.error);
    }

    // Runs the tasks handed to side until over() holds (read under the
    // handoff's lock; whatever makes it true goes through Finish).
    void Serve(Side side, const std::function<bool()>& over)
    {
        std::unique_lock lock(mutex_);
        for (;;) {
            if (!queue_[side].empty()) {
                Task* task = queue_[side].front();
                queue_[side].pop_front();
                lock.unlock();
                try {
                    (*task->run)();
                } catch (...) {
                    task->error = std::current_exception();
                }
                lock.lock();
                task->done = true;
                changed_.notify_all();
                continue;
            }
            if (over())
                return;
            changed_.wait(lock);
        }
    }

    // Sets the flag a Serve waits for. Told under the lock: the waiter may
    // end, and the handoff with it, as soon as the lock is let go.
    void Finish(bool& flag)
    {
        const std::lock_guard lock(mutex_);
        flag = true;
        changed_.notify_all();
    }

private:
    struct Task
    {
        const std::function<void()>* run;
        bool done = false;
        std::exception_ptr error;
    };
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<Task*> queue_[2];
};
