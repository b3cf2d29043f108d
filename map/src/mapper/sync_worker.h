#pragma once
// One background thread that performs queued operations one at a time, in the
// order they were queued. Callers can wait for everything queued before them,
// and closing the queue waits, bounded, for what is left.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

namespace tavrin_map::mapper::sync_worker {

template <typename Op>
class SyncWorker {
public:
    using Perform = std::function<void(Op&&)>;

    explicit SyncWorker(Perform perform) : state_(std::make_shared<State>()) {
        thread_ = std::thread([state = state_, perform = std::move(perform)] { run(*state, perform); });
    }

    ~SyncWorker() { close_and_drain(std::chrono::milliseconds::zero()); }

    SyncWorker(const SyncWorker&) = delete;
    SyncWorker& operator=(const SyncWorker&) = delete;

    // Puts the operation at the end of the queue; never blocks on the work.
    // Hands the operation back when the queue is closed.
    bool push(Op& op) {
        {
            std::lock_guard lock(state_->mutex);
            if (state_->closed) return false;
            state_->queue.emplace_back(++state_->last_queued, std::move(op));
        }
        state_->work.notify_one();
        return true;
    }

    // Waits until every operation queued before this call has been performed.
    void wait_for_earlier() {
        std::unique_lock lock(state_->mutex);
        uint64_t target = state_->last_queued;
        state_->done.wait(lock, [&] { return state_->performed >= target || state_->abandoned; });
    }

    struct Leftover {
        size_t unsent = 0;     // still waiting in the queue: dropped
        size_t in_flight = 0;  // being performed: left to end on its own
    };

    // Closes the queue and waits up to `bound` for the queued operations to be
    // performed. Says what was left when the bound ran out.
    Leftover close_and_drain(std::chrono::milliseconds bound) {
        std::unique_lock lock(state_->mutex);
        if (!thread_.joinable()) return {};
        state_->closed = true;
        state_->work.notify_all();
        state_->done.wait_for(lock, bound, [&] { return state_->performed == state_->last_queued; });
        size_t left = static_cast<size_t>(state_->last_queued - state_->performed);
        if (left == 0) {
            lock.unlock();
            thread_.join();
            return {};
        }
        Leftover leftover{state_->queue.size(), left - state_->queue.size()};
        state_->abandoned = true;
        state_->queue.clear();
        state_->work.notify_all();
        state_->done.notify_all();
        lock.unlock();
        thread_.detach();
        return leftover;
    }

private:
    struct State {
        std::mutex mutex;
        std::condition_variable work;
        std::condition_variable done;
        std::deque<std::pair<uint64_t, Op>> queue;
        uint64_t last_queued = 0;  // sequence number of the latest queued operation
        uint64_t performed = 0;    // every operation up to this number is done
        bool closed = false;
        bool abandoned = false;
    };

    static void run(State& state, const Perform& perform) {
        for (;;) {
            std::unique_lock lock(state.mutex);
            state.work.wait(lock, [&] { return !state.queue.empty() || state.closed || state.abandoned; });
            if (state.abandoned || state.queue.empty()) return;
            auto [seq, op] = std::move(state.queue.front());
            state.queue.pop_front();
            lock.unlock();
            perform(std::move(op));
            lock.lock();
            state.performed = seq;
            state.done.notify_all();
        }
    }

    std::shared_ptr<State> state_;
    std::thread thread_;
};

}  // namespace tavrin_map::mapper::sync_worker
