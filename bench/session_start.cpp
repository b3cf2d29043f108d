// A session's start with a large automation set, through the session pane as
// the window drives it (its session stream, its update, its tasks' work on a
// thread of their own), against a real local TCP server:
// - Start/N: N aliases and N triggers in the server's files; from the pane's
//   creation to the session ready to play: connected, a command matched by the
//   last alias (in name order) expanded and sent, and the server's first line
//   answered by the last trigger. start_ms, and vs_empty against Start/0 of
//   the same run.
// - Connected/N: the same, to the pane's `connected` only (the definitions are
//   in the session by then; the sets are built at the first command and line).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>

#include "core/src/models/aliases.h"
#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "core/src/session.h"
#include "core/src/tagged_union.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"
#include "ui/src/components/session_pane.h"
#include "ui/src/components/session_pane/streams.h"

namespace {

namespace models = tavrin_core::models;
namespace session_pane = tavrin_ui::components::session_pane;
using Clock = std::chrono::steady_clock;

tavrin_test::TempHome& home() {
    static tavrin_test::TempHome h;
    return h;
}

tavrin_test::TestServer& game() {
    static tavrin_test::TestServer s;
    return s;
}

// A server with `count` aliases ("^goI$" sends "wentI") and `count` triggers
// ("^You see thingI$" sends "seenI").
std::string server_for(int count) {
    static std::map<int, std::string> made;
    if (auto found = made.find(count); found != made.end()) return found->second;
    (void)home();
    std::string name = fmt::format("start{}", count);
    std::unordered_map<std::string, models::aliases::AliasDefinition> aliases;
    std::unordered_map<std::string, models::triggers::TriggerDefinition> triggers;
    for (int i = 0; i < count; ++i) {
        aliases.emplace(
            fmt::format("a{:06}", i),
            models::aliases::AliasDefinition{
                fmt::format("^go{}$", i), fmt::format("went{}", i), {}, true, models::ScriptLang::Plaintext});
        models::triggers::TriggerDefinition trigger;
        trigger.patterns = std::vector<std::string>{fmt::format("^You see thing{}$", i)};
        trigger.script = fmt::format("seen{}", i);
        triggers.emplace(fmt::format("t{:06}", i), std::move(trigger));
    }
    if (!models::server::create_server(name, {"127.0.0.1", game().port()}) ||
        !models::profile::create_profile(name, "hero", {"", ""}) ||
        !tavrin_test::save_definitions(models::aliases::aliases_format(), name, aliases) ||
        !tavrin_test::save_definitions(models::triggers::triggers_format(), name, triggers))
        throw std::runtime_error("cannot set up the data folder");
    made.emplace(count, name);
    return name;
}

// The pane with its session stream, driven as its window does.
class Driver {
public:
    explicit Driver(const std::string& server)
        : Driver(session_pane::SessionPane::create(tavrin_core::session::SessionId{++next_id_}, server, "hero")) {}
    // Its parameters read as its window has them read; then the session starts.
    explicit Driver(std::pair<session_pane::SessionPane, gui::Task<session_pane::Message>> created)
        : pane(std::move(created.first)) {
        apply(std::move(created.second));
        stream_ = session_pane::session_stream(pane.params());
        stream_->set_wake([this] {
            std::lock_guard lock(mutex_);
            woken_ = true;
            cv_.notify_all();
        });
    }

    bool run_until(const std::function<bool()>& done) {
        const auto deadline = Clock::now() + std::chrono::seconds(600);
        while (!done()) {
            if (auto event = stream_->try_next()) {
                apply(pane.update(session_pane::Message::SessionEvent{std::move(event->event)}));
                continue;
            }
            // Also woken by time: `done` may wait on the server, which wakes nothing here.
            std::unique_lock lock(mutex_);
            if (Clock::now() >= deadline) return done();
            cv_.wait_until(lock, std::min(deadline, Clock::now() + std::chrono::milliseconds(2)),
                           [&] { return woken_; });
            woken_ = false;
        }
        return true;
    }

    void apply(session_pane::Update update) { apply(std::move(update.task)); }
    void apply(gui::Task<session_pane::Message> task) {
        for (auto& action : task.actions()) {
            if (auto* yield = std::get_if<gui::task_action::Yield<session_pane::Message>>(&action)) {
                apply(pane.update(std::move(yield->msg)).task);
            } else if (auto* work = std::get_if<gui::task_action::Work<session_pane::Message>>(&action)) {
                std::optional<session_pane::Message> msg;
                std::thread([&] { msg = work->run(); }).join();
                if (msg) apply(pane.update(std::move(*msg)).task);
            }
        }
    }

    session_pane::SessionPane pane;

private:
    static inline uint32_t next_id_ = 0;
    std::unique_ptr<gui::Stream<tavrin_core::session::TaggedSessionEvent>> stream_;
    std::mutex mutex_;
    std::condition_variable cv_;
    bool woken_ = false;
};

double g_empty_seconds = 0;
int g_connections = 0;

void run_start(benchmark::State& state, bool to_play) {
    const int count = static_cast<int>(state.range(0));
    const std::string server = server_for(count);
    const int last = count - 1;
    double seconds = 0;
    for (auto _ : state) {
        const std::size_t before = game().received().size();
        const auto start = Clock::now();
        {
            Driver driver(server);
            if (!driver.run_until([&] { return driver.pane.connected(); })) {
                state.SkipWithError("never connected");
                break;
            }
            if (!to_play || count == 0) ++g_connections;
            if (to_play && count > 0) {
                if (!game().wait_for_connections(++g_connections)) {
                    state.SkipWithError("the server saw no connection");
                    break;
                }
                game().write(fmt::format("You see thing{}\r\n", last));
                // Typed and entered, as the player does it.
                using Input = tavrin_ui::components::session_input::Message;
                driver.apply(
                    driver.pane.update(session_pane::Message::Input{Input::InputChanged{fmt::format("go{}", last)}}));
                driver.apply(driver.pane.update(session_pane::Message::Input{Input::Submit{}}));
                const std::string alias = fmt::format("went{}\r\n", last), trigger = fmt::format("seen{}\r\n", last);
                const bool played = driver.run_until([&] {
                    const std::string received = game().received().substr(before);
                    return received.find(alias) != std::string::npos && received.find(trigger) != std::string::npos;
                });
                if (!played) {
                    state.SkipWithError("the last alias or trigger never answered");
                    break;
                }
            }
            seconds += std::chrono::duration<double>(Clock::now() - start).count();
            game().close_client();
        }
        tavrin_core::session::runtime::join_runtime_threads();
    }
    const double mean = seconds / static_cast<double>(state.iterations());
    if (count == 0 && to_play) g_empty_seconds = mean;
    state.counters["start_ms"] = 1000 * mean;
    if (g_empty_seconds > 0) state.counters["vs_empty"] = mean / g_empty_seconds;
}

void Start(benchmark::State& state) {
    run_start(state, true);
}
void Connected(benchmark::State& state) {
    run_start(state, false);
}

}  // namespace

BENCHMARK(Start)->Arg(0)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Connected)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
