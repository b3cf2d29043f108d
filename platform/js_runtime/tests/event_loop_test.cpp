// The event loop: async ops settling on the runtime's thread, timers, loop
// errors reported once.

#include <gtest/gtest.h>

#include <thread>

#include "platform/js_runtime/tests/runtime_fixture.h"

using namespace js_runtime;
using js_runtime_test::drain;
using js_runtime_test::eval;
using js_runtime_test::make_runtime;

namespace {

// Exercises the loop by evaluating script that queues work, running the loop with `drain` or
// single polls, and reading back what the script left in its globals. Errors come out as the
// failed result of a poll, and `LoopState` tells whether work remains. Code evaluated outside the
// loop makes a poll due at once, so the last test polls before it asks for a timer's due time.
// Results whose order depends on thread or timer scheduling are sorted or filtered before they are
// compared.
TEST(EventLoop, AsyncOpsResolveAndRejectOnTheRuntimeThread) {
    std::thread::id settled_on;
    Extension ext{.name = "async"};
    // Doubles its argument on a worker thread.
    ext.ops.push_back(OpDecl::async_op("op_double_later", [&](OpCall& call, Deferred deferred) {
        // The argument is converted before a thread is started. For 'x' this throws, and the
        // script receives the error as a rejected promise, not as an exception at the call.
        std::uint32_t n = call.u32(0);
        // The detached thread refers to the local `settled_on`, so the loop must be drained before
        // the test returns.
        std::thread([n, &settled_on, deferred = std::move(deferred)]() mutable {
            // The worker only hands over this closure. It runs on the runtime's thread, the one
            // place where V8 values may be created, and turns 21 into 42.
            deferred.resolve([n, &settled_on](v8::Isolate* isolate, v8::Local<v8::Context>) {
                settled_on = std::this_thread::get_id();
                return v8::Number::New(isolate, n * 2.0).As<v8::Value>();
            });
        }).detach();
    }));
    ext.ops.push_back(OpDecl::async_op(
        "op_fail_later", [](OpCall&, Deferred deferred) { deferred.reject(ErrorKind::Error, "Area not found"); }));
    // The `Deferred` is destroyed unused when the op returns, which must reject the promise
    // instead of leaving it pending for good.
    ext.ops.push_back(OpDecl::async_op("op_drop", [](OpCall&, Deferred) {}));
    RuntimeOptions options;
    options.extensions.push_back(std::move(ext));
    auto rt = make_runtime(std::move(options));
    ASSERT_TRUE(rt);

    eval(*rt, R"(
        globalThis.log = [];
        const ops = core.ops;
        ops.op_double_later(21).then((v) => log.push('value ' + v));
        ops.op_fail_later().catch((e) => log.push(e.constructor.name + ': ' + e.message));
        ops.op_double_later('x').catch((e) => log.push('sync ' + e));
        ops.op_drop().catch((e) => log.push(e.message));
    )");
    EXPECT_EQ(eval(*rt, "log.join('|')"), "");  // nothing settles before the loop runs
    EXPECT_EQ(drain(*rt), "");
    // The worker's finishing time is not fixed, so the log is sorted; uppercase letters sort
    // before lowercase ones.
    EXPECT_EQ(eval(*rt, "log.sort().join('|')"),
              "Async operation dropped without a result|Error: Area not found|sync TypeError: expected u32|value 42");
    EXPECT_EQ(settled_on, std::this_thread::get_id());
}

TEST(EventLoop, TimersRunInOrderAndIntervalsUntilCleared) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    eval(*rt, R"(
        globalThis.log = [];
        setTimeout((a, b) => log.push('late ' + a + b), 30, 'x', 'y');
        setTimeout(() => log.push('soon'), 5);
        const cancelled = setTimeout(() => log.push('never'), 1);
        clearTimeout(cancelled);
        let ticks = 0;
        const every = setInterval(() => { if (++ticks === 3) clearInterval(every); log.push('tick'); }, 2);
        queueMicrotask(() => log.push('micro'));
    )");
    EXPECT_EQ(drain(*rt), "");
    // Ticks are filtered out because how they interleave with the 5 ms timer depends on
    // scheduling. The count must still be exactly 3, as the interval clears itself during its
    // third run.
    EXPECT_EQ(eval(*rt, "log.filter((e) => e !== 'tick').join(',') + ' ' + ticks"), "micro,soon,late xy 3");
}

TEST(EventLoop, UncaughtErrorsAreReportedOnceEach) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    eval(*rt, R"(
        setTimeout(() => { throw new Error('timer broke'); }, 0);
        setTimeout(() => { globalThis.after = 'still runs'; }, 5);
        Promise.reject(new Error('nobody listens'));
        const handledLater = Promise.reject(new Error('handled'));
        handledLater.catch(() => {});
        queueMicrotask(() => { throw new RangeError('micro broke'); });
    )");
    std::vector<std::string> errors;
    // An error is the result of one poll and does not stop the loop, so polling goes on until
    // `Ready`. The bound of 200 rounds keeps a loop that never finishes from hanging the test, and
    // the sleep lets the 5 ms timer come due.
    for (int i = 0; i < 200; ++i) {
        auto state = rt->poll_event_loop();
        if (!state)
            errors.push_back(state.error().message());
        else if (*state == LoopState::Ready)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    std::sort(errors.begin(), errors.end());
    // The promise named `handledLater` is absent: its handler is attached in the same script,
    // before the loop looks for unhandled rejections.
    EXPECT_EQ(errors, (std::vector<std::string>{"Error: timer broke", "RangeError: micro broke",
                                                "Uncaught (in promise) Error: nobody listens"}));
    EXPECT_EQ(eval(*rt, "after"), "still runs");
    EXPECT_TRUE(rt->poll_event_loop());  // nothing is reported twice
}

TEST(EventLoop, NextDueNamesTheEarliestTimer) {
    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    EXPECT_FALSE(rt->next_due().has_value());
    // Script code that ran outside the loop may have queued microtasks: poll now.
    eval(*rt, "Promise.resolve().then(() => { globalThis.ran = true; })");
    auto now_due = rt->next_due();
    ASSERT_TRUE(now_due.has_value());
    EXPECT_LE(*now_due, std::chrono::steady_clock::now());
    EXPECT_EQ(*rt->poll_event_loop(), LoopState::Ready);
    EXPECT_EQ(eval(*rt, "ran"), "true");
    // Reading `ran` was again script run outside the loop, so another poll is needed before
    // `next_due` can be empty.
    ASSERT_TRUE(rt->poll_event_loop());
    EXPECT_FALSE(rt->next_due().has_value());

    auto before = std::chrono::steady_clock::now();
    eval(*rt, "setInterval(() => {}, 1000)");
    // This poll uses up the immediate wake-up that `eval` causes; only then does `next_due` name
    // the interval.
    ASSERT_TRUE(rt->poll_event_loop());
    auto due = rt->next_due();
    ASSERT_TRUE(due.has_value());
    // `before` was taken ahead of the script, so the due time cannot be earlier than 1000 ms after
    // it, however slow the machine is.
    EXPECT_GE(*due, before + std::chrono::milliseconds(1000));
    EXPECT_EQ(*rt->poll_event_loop(), LoopState::Pending);
}

}  // namespace
