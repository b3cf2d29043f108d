/*
 * Pins down how values, waits and endings behave in the bounded and unbounded channels, with
 * senders and receivers on coroutines and on plain threads. Many tests drive an io_context by
 * hand: poll() runs whatever is ready and returns, so a send or wait that is still suspended shows
 * up in captured counters and lists. Destroying the last sender or the receiver is how an end is
 * signalled, which is why tests move these objects into scopes, threads or smart pointers. The
 * action queue tests add a shutdown that overtakes queued actions, and one test covers the debug
 * text of session events.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <asio/experimental/awaitable_operators.hpp>

#include "core/src/session/channel.h"
#include "core/src/session/events.h"
#include "core/src/tagged_union.h"

using namespace tavrin_core::session;
using namespace tavrin_core::session::channel;

namespace {

// Runs a coroutine on the context (it starts on the next poll or run).
template <typename F>
void spawn(asio::io_context& ctx, F f) {
    // Detached discards the coroutine's result and any exception, so tests observe it through
    // captured variables. co_spawn keeps the function object alive until the coroutine ends, which
    // keeps the lambda's captures valid across suspensions.
    asio::co_spawn(ctx, std::move(f), asio::detached);
}

}  // namespace

TEST(BoundedChannel, FullChannelMakesTheSenderWaitAndLosesNothing) {
    asio::io_context ctx;
    auto [tx, rx] = bounded_channel<int>(1024);
    // Six more than the capacity, so the sender has to wait several times.
    const int total = 1030;
    int sent = 0;
    // The coroutine owns a copy of the sender, while the test keeps the original for try_send.
    spawn(ctx, [&, tx = tx]() -> asio::awaitable<void> {
        for (int i = 0; i < total; ++i) {
            auto r = co_await tx.send(i);
            EXPECT_TRUE(r.has_value());
            // Counted only after the send completes, so a suspended send is not included.
            ++sent;
        }
    });
    ctx.poll();
    // The 1025th send waits for room.
    EXPECT_EQ(sent, 1024);
    EXPECT_EQ(rx.len(), 1024u);
    // try_send never waits; a full channel refuses the value with Full.
    EXPECT_EQ(tx.try_send(-1).error().kind, SendErrorKind::Full);

    // Each value taken lets exactly one waiting send in.
    EXPECT_EQ(rx.recv(), 0);
    // Still 1024 before the context runs again: taking a value moves the waiting one into the
    // freed place at once. The sending coroutine learns of it at the next poll, when sent becomes
    // 1025.
    EXPECT_EQ(rx.len(), 1024u);
    ctx.poll();
    EXPECT_EQ(sent, 1025);

    // A receiver that catches up gets everything, in order.
    std::vector<int> got{0};
    // Taking and polling alternate because the sender needs the context to resume before it can
    // offer its next value.
    while (got.size() < static_cast<size_t>(total)) {
        if (auto v = rx.try_recv()) got.push_back(*v);
        ctx.poll();
    }
    EXPECT_EQ(sent, total);
    for (int i = 0; i < total; ++i) ASSERT_EQ(got[i], i);
}

TEST(BoundedChannel, ReceiverGoneFailsWaitingAndNewSendsAtOnce) {
    asio::io_context ctx;
    auto [tx, rx_] = bounded_channel<std::string>(1);
    // Held by pointer so that reset() can destroy the receiver in the middle of the test.
    auto rx = std::make_unique<BoundedReceiver<std::string>>(std::move(rx_));
    std::vector<std::string> refused;
    bool done = false;
    spawn(ctx, [&, tx = tx]() -> asio::awaitable<void> {
        EXPECT_TRUE((co_await tx.send("first")).has_value());
        auto waited = co_await tx.send("second");  // waits: the channel is full
        // A failed send hands its value back in the error, so the caller can keep or report it.
        refused.push_back(waited.error().value);
        EXPECT_EQ(waited.error().kind, SendErrorKind::Disconnected);
        auto again = co_await tx.send("third");  // never waits
        refused.push_back(again.error().value);
        EXPECT_EQ(again.error().message(), "Disconnected");
        done = true;
    });
    ctx.poll();
    // Nothing is refused yet: "first" fills the single place and "second" is suspended.
    EXPECT_TRUE(refused.empty());
    rx.reset();
    ctx.poll();
    EXPECT_TRUE(done);
    EXPECT_EQ(refused, (std::vector<std::string>{"second", "third"}));
    EXPECT_TRUE(tx.is_closed());
}

TEST(BoundedChannel, BlockingReceiveEndsWhenEverySenderIsGone) {
    auto [tx, rx] = bounded_channel<int>(4);
    // The only sender moves into the thread and is destroyed with the thread's function. If a
    // sender stayed behind in the test, the receive loop would never end.
    std::thread producer([tx = std::move(tx)] {
        asio::io_context ctx;
        asio::co_spawn(
            ctx,
            [&]() -> asio::awaitable<void> {
                // With room for 4 and 100 values, the producer has to wait for the blocking
                // receiver again and again.
                for (int i = 0; i < 100; ++i) co_await tx.send(i);
            },
            asio::detached);
        ctx.run();
    });
    int expected = 0;
    while (auto v = rx.recv()) EXPECT_EQ(*v, expected++);
    EXPECT_EQ(expected, 100);
    producer.join();
}

TEST(BoundedChannel, TheWakeUpComesOnceUntilTheReceiverFindsItEmpty) {
    auto [tx_, rx] = bounded_channel<int>(4);
    // Held by pointer so that the last sender can be dropped on demand.
    auto tx = std::make_unique<BoundedSender<int>>(std::move(tx_));
    int wakes = 0;
    // The wake-up runs outside the channel's lock: it may look at the channel.
    rx.set_wake([&, &rx = rx] {
        ++wakes;
        (void)rx.len();
    });
    // Setting the wake-up on an empty channel does not call it.
    EXPECT_EQ(wakes, 0);
    ASSERT_TRUE(tx->try_send(1));
    ASSERT_TRUE(tx->try_send(2));
    // Two sends give one wake-up, so a woken receiver must keep taking until it gets nothing; no
    // further call announces the second value.
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(rx.try_recv(), 1);
    ASSERT_TRUE(tx->try_send(3));  // not drained to empty yet
    EXPECT_EQ(wakes, 1);
    EXPECT_EQ(rx.try_recv(), 2);
    EXPECT_EQ(rx.try_recv(), 3);
    // This empty result arms the wake-up again, so the send of 4 makes the second call.
    EXPECT_EQ(rx.try_recv(), std::nullopt);
    ASSERT_TRUE(tx->try_send(4));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(rx.try_recv(), 4);
    EXPECT_EQ(rx.try_recv(), std::nullopt);

    // Empty is not finished: a living sender could still send. Only once it is gone does
    // finished() turn true.
    EXPECT_FALSE(rx.finished());
    tx.reset();  // the end wakes the receiver too
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(rx.finished());
}

TEST(UnboundedChannel, SendersOnManyThreadsReachTheAwaitingReceiver) {
    asio::io_context ctx;
    auto [tx, rx] = unbounded_channel<int>();
    std::vector<int> got;
    // The coroutine takes over the receiver, and the lambda is mutable because receiving changes
    // it.
    spawn(ctx, [&, rx = std::move(rx)]() mutable -> asio::awaitable<void> {
        while (auto v = co_await rx.recv()) got.push_back(*v);
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([tx = tx, t] {
            // The value encodes its sender: thread 2 sends 2000 to 2999.
            for (int i = 0; i < 1000; ++i) ASSERT_TRUE(tx.send(t * 1000 + i).has_value());
        });
    { auto drop = std::move(tx); }
    // The original sender was dropped in the scope above and each thread destroys its copy on
    // ending, so none is left after the joins. A remaining one would keep the coroutine waiting
    // and ctx.run() would not return.
    for (auto& th : threads) th.join();
    ctx.run();  // ends once the last sender is gone and everything is taken
    ASSERT_EQ(got.size(), 4000u);
    // Each sender's values arrive in the order sent.
    std::vector<int> next(4, 0);
    // Values of different threads may interleave, but 2005 must come when next[2] is 5, so a lost,
    // repeated or reordered value shows.
    for (int v : got) EXPECT_EQ(v % 1000, next[v / 1000]++);
}

TEST(UnboundedChannel, SendToAGoneReceiverGivesTheValueBack) {
    auto [tx, rx] = unbounded_channel<std::string>();
    { auto drop = std::move(rx); }
    // An unbounded send is not awaited: it returns its result directly, here an error carrying the
    // value.
    auto r = tx.send("lost?");
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().value, "lost?");
    EXPECT_EQ(r.error().message(), "channel closed");
}

TEST(UnboundedChannel, CancelledWaitLosesNoValue) {
    using namespace asio::experimental::awaitable_operators;
    asio::io_context ctx;
    auto [tx, rx] = unbounded_channel<int>();
    std::vector<int> got;
    bool timer_won = false;
    spawn(ctx, [&]() -> asio::awaitable<void> {
        asio::steady_timer timer(ctx);
        timer.expires_after(std::chrono::milliseconds(1));
        // The first wait to finish wins and the other is cancelled. Nothing has been sent yet, so
        // the timer wins and the result holds alternative 1.
        auto first = co_await (rx.async_wait(asio::use_awaitable) || timer.async_wait(asio::use_awaitable));
        timer_won = first.index() == 1;
        // Sent after the cancelled wait; if that wait were still registered it could swallow the
        // 7, and the next recv would hang.
        tx.send(7).value();
        got.push_back(*co_await rx.recv());
    });
    ctx.run();
    EXPECT_TRUE(timer_won);
    EXPECT_EQ(got, std::vector<int>{7});
}

TEST(SessionEvents, DebugFormNamesVariantsAndFields) {
    using tavrin_core::session::runtime::line_operation::LineOperation;
    TaggedSessionEvent e{SessionId{3}, SessionEvent::PerformLineOperation{5, LineOperation::Remove{1, 2}}};
    EXPECT_EQ(debug_string(e),
              "TaggedSessionEvent { session_id: SessionId(3), event: PerformLineOperation { line_number: 5, "
              "operation: Remove { begin: 1, end: 2 } } }");
    // The updates sit behind a shared pointer, yet the debug text shows the list itself. "hi" has
    // two characters, so its span runs from 0 to 2.
    auto updates = std::make_shared<const std::vector<BufferUpdate>>(std::vector<BufferUpdate>{
        BufferUpdate::Append{styled_line::StyledLine::from_echo_str("hi")}, BufferUpdate::EnsureNewLine{}});
    EXPECT_EQ(debug_string(SessionEvent{SessionEvent::UpdateBuffer{updates}}),
              "UpdateBuffer([Append(StyledLine { text: \"hi\", spans: [VtSpan { style: Style { fg: Echo, bg: "
              "DefaultBackground }, begin_pos: 0, end_pos: 2 }], raw: None }), EnsureNewLine])");
}

TEST(UnboundedChannel, AShutdownOvertakesWhatIsQueued) {
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    using tavrin_core::session::runtime::RuntimeAction;
    ASSERT_TRUE(tx.send(RuntimeAction::Noop{}));
    ASSERT_TRUE(tx.send(RuntimeAction::Flush{}));
    ASSERT_TRUE(tx.send(RuntimeAction::Shutdown{}));
    // The shutdown counts towards the length like any other action.
    EXPECT_EQ(rx.len(), 3u);
    auto first = rx.try_recv();
    ASSERT_TRUE(first);
    // Sent last but taken first; the other two keep their order behind it.
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Shutdown>(*first));
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Noop>(*rx.try_recv()));
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Flush>(*rx.try_recv()));
    // The urgent take finds nothing once the shutdown has been taken.
    EXPECT_FALSE(rx.try_recv_urgent());
}

TEST(UnboundedChannel, AShutdownTakenWhileTheSenderWaitsForRoomWakesItLater) {
    asio::io_context ctx;
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    using tavrin_core::session::runtime::RuntimeAction;
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tx.send(RuntimeAction::Noop{}));
    std::vector<std::error_code> woken;
    // Asks to be woken when at most 9 values wait. The handler is bound to the context, so it runs
    // only when this thread polls, and woken needs no lock.
    wait_for_room(tx, 9, asio::bind_executor(ctx, [&](std::error_code error) { woken.push_back(error); }));
    ctx.poll();
    ASSERT_TRUE(tx.send(RuntimeAction::Shutdown{}));
    // Taken on another thread, so that a take that never returns fails the
    // test instead of hanging it.
    std::atomic<int> taken{0};
    std::thread receiver([&, rx = &rx] {
        // The shutdown brings the count from 10 to 11. The urgent take lowers it to 10, still too
        // many, and the ordinary take to 9, which meets the limit.
        if (rx->try_recv_urgent()) ++taken;
        if (rx->try_recv()) ++taken;
    });
    for (auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
         taken < 2 && std::chrono::steady_clock::now() < give_up;)
        std::this_thread::yield();
    if (taken < 2) {
        // Destroying a joinable thread ends the whole process, so a stuck one is detached before
        // the test fails.
        receiver.detach();
        FAIL() << "taking from a channel whose sender waits for room never returned";
    }
    receiver.join();
    ctx.poll();
    EXPECT_EQ(woken.size(), 1u);  // 9 waiting: room
}

TEST(UnboundedChannel, TakingAllGivesWhatTakingOneByOneWouldInOneList) {
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    using tavrin_core::session::runtime::RuntimeAction;
    ASSERT_TRUE(tx.send(RuntimeAction::Noop{}));
    ASSERT_TRUE(tx.send(RuntimeAction::Flush{}));
    ASSERT_TRUE(rx.try_recv());  // the rest of the batch stays with the receiver
    ASSERT_TRUE(tx.send(RuntimeAction::Connected{}));
    ASSERT_TRUE(tx.send(RuntimeAction::Shutdown{}));
    std::vector<RuntimeAction> all;
    // The list already holds an element, to show that taking all appends and does not clear it.
    all.emplace_back(RuntimeAction::Reload{});
    // Appends the shutdown first, then the Flush left over from the earlier take, then Connected,
    // which was sent after it.
    rx.try_recv_all(all);
    ASSERT_EQ(all.size(), 4u);
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Reload>(all[0]));
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Shutdown>(all[1]));
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Flush>(all[2]));
    EXPECT_TRUE(tavrin_core::holds<RuntimeAction::Connected>(all[3]));
    EXPECT_EQ(rx.len(), 0u);
    EXPECT_FALSE(rx.try_recv());
}

TEST(BoundedChannel, AWeightLimitFillsTheChannelBeforeItsCount) {
    asio::io_context ctx;
    // Each value weighs itself: room for 100 in all, one value may pass it.
    auto [tx, rx] = bounded_channel<int>(1024, WeightLimit<int>{100, [](const int& v) { return size_t(v); }});
    std::vector<int> sent;
    spawn(ctx, [&, tx = tx]() -> asio::awaitable<void> {
        // A value enters while the weight already inside is below 100: 60 and 30 make 90, so 20
        // still gets in. After 60 is taken, 50 remain and 500 may enter, making 550. The two ones
        // then wait until the 500 has been taken.
        for (int v : {60, 30, 20, 500, 1, 1}) {
            EXPECT_TRUE((co_await tx.send(v)).has_value());
            sent.push_back(v);
        }
    });
    ctx.poll();
    EXPECT_EQ(sent, (std::vector<int>{60, 30, 20}));  // 110: full
    EXPECT_EQ(rx.recv(), 60);
    ctx.poll();
    EXPECT_EQ(sent, (std::vector<int>{60, 30, 20, 500}));  // 50 left: the heavy one goes in alone
    std::vector<int> got;
    while (got.size() < 5) {
        if (auto v = rx.try_recv()) got.push_back(*v);
        ctx.poll();
    }
    EXPECT_EQ(got, (std::vector<int>{30, 20, 500, 1, 1}));
}

TEST(UnboundedChannel, WaitForRoomEndsWhenTheReceiverCatchesUpOrGoes) {
    asio::io_context ctx;
    auto channel = unbounded_channel<int>();
    auto& tx = channel.first;
    // An optional lets the test destroy the receiver with reset() while tx stays in use.
    std::optional<UnboundedReceiver<int>> rx(std::move(channel.second));
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(tx.send(i));
    std::vector<std::error_code> woken;
    auto wait = [&] {
        wait_for_room(tx, 4, asio::bind_executor(ctx, [&](std::error_code error) { woken.push_back(error); }));
        // A context that has run out of work is stopped, and poll() does nothing on it until
        // restart().
        ctx.restart();
        ctx.poll();
    };
    wait();
    while (tx.len() > 5) ASSERT_TRUE(rx->try_recv());
    ctx.poll();
    EXPECT_TRUE(woken.empty()) << "woken with 5 values waiting";
    // The limit is inclusive: 5 waiting values keep the handler back, 4 release it.
    ASSERT_TRUE(rx->try_recv());
    ctx.poll();
    ASSERT_EQ(woken.size(), 1u);  // 4 waiting: room
    wait();
    ASSERT_EQ(woken.size(), 2u);  // room already
    // Raises the count to 5 again, so the next wait really has to wait.
    ASSERT_TRUE(tx.send(0));
    wait();
    rx.reset();
    ctx.poll();
    ASSERT_EQ(woken.size(), 3u);  // the receiver went
    // The receiver's end also completes the wait without an error, so the handler cannot tell it
    // from free room by the code alone.
    for (auto error : woken) EXPECT_FALSE(error);
}
