/*
 * One thread drains a queue in batches. post() appends under the mutex and wakes the thread,
 * serve() swaps the whole queue out and runs it unlocked, and run_and_wait() posts a wrapper and
 * blocks until a promise carries back completion or the exception. The destructor sets the stop
 * flag, which serve() obeys only once the queue is empty.
 */
#include "platform/gui/src/work_thread.h"

#ifndef TAVRIN_SYSTEM_MALLOC
#include <mimalloc.h>
#endif

namespace gui {

// The thread starts here, so the mutex, queue and flag must stay declared before thread_.
WorkThread::WorkThread() : thread_([this] { serve(); }), id_(thread_.get_id()) {}

WorkThread::~WorkThread() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_one();
    thread_.join();
}

void WorkThread::post(std::move_only_function<void()> call) {
    {
        std::lock_guard lock(mutex_);
        calls_.push_back(std::move(call));
    }
    wake_.notify_one();
}

void WorkThread::run_and_wait(const std::function<void()>& work) {
    if (runs_here()) {
        std::fputs("gui::WorkThread::run was called from the thread's own work, which would wait for itself\n", stderr);
        std::abort();
    }
    std::promise<void> done;
    post([&] {
        try {
            work();
            done.set_value();
        } catch (...) {
            done.set_exception(std::current_exception());
        }
    });
    done.get_future().get();
}

void WorkThread::serve() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stopping_ || !calls_.empty(); });
        if (calls_.empty()) return;
        std::vector<std::move_only_function<void()>> calls = std::exchange(calls_, {});
        lock.unlock();
        for (auto& call : calls) call();
        // Destroys the calls' captures first, so the collection below covers their memory too.
        calls.clear();
#ifndef TAVRIN_SYSTEM_MALLOC
        // What the calls freed goes back to the system now, not when this thread next allocates.
        mi_collect(false);
#endif
        lock.lock();
    }
}

}  // namespace gui
