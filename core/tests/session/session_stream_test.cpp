// Reading a session's events the way a UI thread does: no reader thread, only
// the wake-up callback posting one drain call, and `try_next` until empty.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/session.h"
#include "core/src/tagged_union.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"

using namespace tavrin_core;
using namespace tavrin_core::session;
using runtime::RuntimeAction;

namespace {

// A UI thread's queue of posted calls: `post` from any thread, `run` on the
// test's thread until `done` or nothing more is posted for a long while.
class PostedCalls {
public:
    void post(std::function<void()> call) {
        {
            std::lock_guard lock(mutex_);
            calls_.push_back(std::move(call));
        }
        cv_.notify_one();
    }

    bool run_until(const std::function<bool()>& done) {
        while (!done()) {
            std::unique_lock lock(mutex_);
            if (!cv_.wait_for(lock, std::chrono::seconds(20), [&] { return !calls_.empty(); })) return false;
            auto call = std::move(calls_.front());
            calls_.pop_front();
            lock.unlock();
            call();
        }
        return true;
    }

private:
    std::mutex mutex_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> calls_;
};

TEST(SessionStream, AWakeDrivenReaderSeesEveryLineOfAFloodInOrder) {
    tavrin_test::TempHome home;
    tavrin_test::TestServer server;
    ASSERT_TRUE(models::server::create_server("realm", {"127.0.0.1", server.port()}));
    ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", ""}));
    const int total = 20'000;

    auto params = std::make_shared<SessionParams>();
    params->server_name = make_shared_string("realm");
    params->profile_name = make_shared_string("hero");
    params->session_id = SessionId{41};
    auto stream = spawn(std::move(params));

    PostedCalls ui;
    std::vector<std::string> lines;
    bool open = false;
    bool connected = false;

    std::function<void()> drain = [&] {
        // Bounded per turn, as a UI does so input is never starved.
        for (int taken = 0; taken < 64; ++taken) {
            auto event = stream->try_next();
            if (!event) return;
            if (auto* ready = get_if<SessionEvent::RuntimeReady>(event->event)) {
                (void)ready->sender.send(
                    RuntimeAction::Connect{make_shared_string("127.0.0.1"), server.port(), std::nullopt});
            } else if (holds<SessionEvent::Connected>(event->event)) {
                connected = true;
            } else if (auto* update = get_if<SessionEvent::UpdateBuffer>(event->event)) {
                for (const auto& u : *update->updates) {
                    if (auto* append = get_if<BufferUpdate::Append>(u)) {
                        if (open)
                            lines.back() += append->line.text();
                        else
                            lines.emplace_back(append->line.text());
                        open = true;
                    } else {
                        open = false;
                    }
                }
            }
        }
        ui.post(drain);  // more waiting: the next turn goes on
    };
    stream->set_wake([&] { ui.post(drain); });
    // The first read starts the session; from then on only wake-ups drive it.
    ui.post(drain);

    std::thread flood([&] {
        if (!server.wait_for_client()) return;
        std::string text;
        for (int i = 1; i <= total; ++i) text += "Line " + std::to_string(i) + ": the quick brown fox\r\n";
        server.write(text);
    });
    auto last_line = "Line " + std::to_string(total) + ": the quick brown fox";
    bool all_seen = ui.run_until([&] { return connected && !open && !lines.empty() && lines.back() == last_line; });
    flood.join();
    ASSERT_TRUE(all_seen);

    auto first = std::find(lines.begin(), lines.end(), "Line 1: the quick brown fox");
    ASSERT_NE(first, lines.end());
    ASSERT_EQ(lines.end() - first, total);
    for (int i = 0; i < total; ++i) ASSERT_EQ(first[i], "Line " + std::to_string(i + 1) + ": the quick brown fox");

    // The end of the session wakes the reader too.
    stream->stop();
    ASSERT_TRUE(ui.run_until([&] { return stream->finished(); }));
    runtime::join_runtime_threads();
}

}  // namespace
