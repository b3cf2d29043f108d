/*
 * Exercises the change stream of a widget root: merging of changes, waking, ending and
 * subscription identity. A subscription is started into a stream, the root is changed, and the
 * stream is then read by waiting, by polling or through a wake callback. Items carry just the
 * session id, so a reader learns that something changed and not what or how often.
 */
#include "jsx_widgets/src/subscription.h"

#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>
#include <unordered_set>

#include "jsx_widgets/src/widget.h"

namespace jsx_widgets::subscription {
namespace {

using widget::JsxRoot;
using widget::ViewFn;

ViewFn label(const char* text) {
    return ViewFn::label(text, std::nullopt);
}

TEST(WidgetSubscription, ABurstBeforePollingGivesOneItem) {
    JsxRoot root;
    // Published before the stream starts, so it must not count as a pending change.
    root.insert("before", label("made before the stream started"));
    auto stream = root.subscription(7).start();
    EXPECT_FALSE(stream.ready());

    // Ten changes with no read between them collapse into one item.
    for (int i = 0; i < 10; ++i) root.insert("bar", label("tick"));
    EXPECT_EQ(stream.next(), std::optional<SessionId>(7));
    EXPECT_FALSE(stream.ready());

    root.remove("absent");
    EXPECT_EQ(stream.next(), std::optional<SessionId>(7));
}

TEST(WidgetSubscription, WakesAWaitingWorkerAndEndsWhenTheRootIsDropped) {
    auto root = std::make_unique<JsxRoot>();
    auto stream = root->subscription(3).start();
    // The insert may come before or after the worker starts to wait; either way next() must return
    // the id.
    auto waiting = std::async(std::launch::async, [&] { return stream.next(); });
    root->insert("hp", label("x"));
    EXPECT_EQ(waiting.get(), std::optional<SessionId>(3));

    auto ending = std::async(std::launch::async, [&] { return stream.next(); });
    // Dropping the only root ends the stream, which releases the waiting worker with an empty
    // result. Later reads stay empty too.
    root.reset();
    EXPECT_EQ(ending.get(), std::nullopt);
    EXPECT_EQ(stream.next(), std::nullopt);
}

// The count goes to 1 for the change already waiting, to 2 for the burst after a drain, and to 3
// when the root goes.
TEST(WidgetSubscription, TheWakeUpComesOncePerDrainAndOnceAtTheEnd) {
    auto root = std::make_unique<JsxRoot>();
    auto stream = root->subscription(5).start();
    root->insert("early", label("before the wake-up was set"));
    std::atomic<int> wakes{0};
    stream.set_wake([&] { ++wakes; });
    EXPECT_EQ(wakes, 1);  // a change was already waiting

    root->insert("a", label("x"));  // not drained yet: no second wake-up
    EXPECT_EQ(wakes, 1);
    // Draining is what arms the next wake-up.
    EXPECT_EQ(stream.try_next(), std::optional<SessionId>(5));
    EXPECT_EQ(stream.try_next(), std::nullopt);

    root->insert("b", label("y"));
    root->insert("c", label("z"));
    EXPECT_EQ(wakes, 2);
    EXPECT_EQ(stream.try_next(), std::optional<SessionId>(5));
    EXPECT_EQ(stream.try_next(), std::nullopt);
    EXPECT_FALSE(stream.finished());

    root.reset();
    EXPECT_EQ(wakes, 3);
    EXPECT_TRUE(stream.finished());
    EXPECT_EQ(stream.try_next(), std::nullopt);
}

TEST(WidgetSubscription, ClosedStreamEndsAndLeavesNoReceiver) {
    JsxRoot root;
    {
        auto stream = root.subscription(1).start();
        auto waiting = std::async(std::launch::async, [&] { return stream.next(); });
        EXPECT_EQ(root.notifier()->receiver_count(), 1u);
        // Closing from this thread must release the worker even though the root is still alive.
        stream.close();
        EXPECT_EQ(waiting.get(), std::nullopt);
        root.insert("after", label("x"));
        EXPECT_EQ(stream.next(), std::nullopt);
    }
    // Checked after the block, once the stream itself has been destroyed.
    EXPECT_EQ(root.notifier()->receiver_count(), 0u);
}

TEST(WidgetSubscription, IdentityIsSessionIdAndNotifier) {
    JsxRoot a;
    JsxRoot b;
    // The copy shares the notifier of a, so its subscription equals and hashes like the one
    // collected; b has a notifier of its own.
    JsxRoot a_copy = a;
    std::unordered_set<Subscription> collected{a.subscription(1)};
    EXPECT_TRUE(collected.contains(a_copy.subscription(1)));
    EXPECT_FALSE(collected.contains(b.subscription(1)));
    EXPECT_FALSE(collected.contains(a.subscription(2)));
    a.insert("w", label("content plays no part"));
    EXPECT_TRUE(collected.contains(a.subscription(1)));
}

}  // namespace
}  // namespace jsx_widgets::subscription
