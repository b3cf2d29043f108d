/*
 * Drives SyncWorker with operations that block in a Gate, so each test controls when an operation
 * may finish. The worker calls Gate::perform for a queued number, the test waits with wait_started
 * until it has begun, and release lets it go on. The recorded lists then show order, overlap and
 * what was left behind when the worker closed.
 */
#include "map/src/mapper/sync_worker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <mutex>
#include <vector>

namespace {

using namespace std::chrono_literals;
using tavrin_map::mapper::sync_worker::SyncWorker;

// Operations that block until released, so a test decides when each finishes.
struct Gate {
    std::mutex mutex;
    std::condition_variable cv;
    // A running total, compared with the number of operations started. It can run ahead:
    // release(3) while one is waiting also lets the next two pass without blocking.
    int released = 0;
    std::vector<int> started;
    std::vector<int> finished;
    int in_flight = 0;
    int most_in_flight = 0;

    void perform(int op) {
        std::unique_lock lock(mutex);
        started.push_back(op);
        most_in_flight = std::max(most_in_flight, ++in_flight);
        cv.notify_all();
        cv.wait(lock, [&] { return released >= static_cast<int>(started.size()); });
        --in_flight;
        finished.push_back(op);
        cv.notify_all();
    }
    void release(int count) {
        std::lock_guard lock(mutex);
        released += count;
        cv.notify_all();
    }
    void wait_started(size_t count) {
        std::unique_lock lock(mutex);
        // Waiting for a start, not for a time, makes sure the operation is in flight before the
        // test goes on.
        cv.wait(lock, [&] { return started.size() >= count; });
    }
};

TEST(SyncWorker, PerformsOneAtATimeInQueueOrderAndDrainsAtClose) {
    Gate gate;
    SyncWorker<int> worker([&](int&& op) { gate.perform(op); });
    for (int op : {1, 2, 3}) ASSERT_TRUE(worker.push(op));
    gate.wait_started(1);
    {
        std::lock_guard lock(gate.mutex);
        EXPECT_EQ(gate.started, std::vector<int>{1});  // the second waits for the first
    }
    gate.release(3);
    auto leftover = worker.close_and_drain(10s);
    EXPECT_EQ(leftover.unsent + leftover.in_flight, 0u);
    EXPECT_EQ(gate.finished, (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(gate.most_in_flight, 1);
    int late = 4;
    EXPECT_FALSE(worker.push(late));
}

TEST(SyncWorker, WaitForEarlierReturnsOnlyOnceEarlierOperationsArePerformed) {
    Gate gate;
    SyncWorker<int> worker([&](int&& op) { gate.perform(op); });
    for (int op : {1, 2}) worker.push(op);
    auto waiter = std::async(std::launch::async, [&] {
        worker.wait_for_earlier();
        std::lock_guard lock(gate.mutex);
        return gate.finished;
    });
    gate.wait_started(1);
    // Operation 1 is still held by the gate, so the waiter must still be blocked after 50 ms.
    EXPECT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    gate.release(2);
    EXPECT_EQ(waiter.get(), (std::vector<int>{1, 2}));
    worker.wait_for_earlier();  // nothing queued: returns at once
}

TEST(SyncWorker, CloseGivesUpAfterItsBoundAndCountsWhatIsLeft) {
    // The gate is shared because operation 1 is still running when the worker is destroyed; the
    // copy in the lambda keeps the gate alive for it.
    auto gate = std::make_shared<Gate>();
    SyncWorker<int>::Leftover left;
    {
        SyncWorker<int> worker([gate](int&& op) { gate->perform(op); });
        for (int op : {1, 2, 3}) worker.push(op);
        gate->wait_started(1);
        left = worker.close_and_drain(50ms);
    }
    EXPECT_EQ(left.in_flight, 1u);
    EXPECT_EQ(left.unsent, 2u);
    gate->release(3);
    std::unique_lock lock(gate->mutex);
    // Operation 1 still finishes after the worker is gone. Operations 2 and 3 were counted as
    // unsent and never start, even though the gate would now let them pass.
    gate->cv.wait(lock, [&] { return gate->finished.size() == 1; });
    EXPECT_EQ(gate->started, std::vector<int>{1});
}

}  // namespace
