// The session's action loop: one run opens the session log, loads the maps,
// announces the session to its pane, and then pumps the script engine and
// handles the actions of the two queues one at a time until a reload or the end.

#include <thread>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "core/src/session/runtime/inner.h"
#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime {

namespace {

using namespace asio::experimental::awaitable_operators;
using Clock = std::chrono::steady_clock;

constexpr const char* kTarget = "tavrin_core::session::runtime";
constexpr uint64_t kMaxPollsPerPump = 16;
constexpr uint32_t kScriptActionsPerTurn = 8;
constexpr auto kNoThrow = asio::experimental::as_tuple(asio::use_awaitable);

}  // namespace

asio::awaitable<void> Inner::load_maps() {
    echo_str_sync("Loading maps...");
    // The load blocks on the network: it runs on its own thread while this
    // executor's other tasks (a connection kept over a reload) go on.
    asio::steady_timer done(executor_, Clock::time_point::max());
    auto result = std::make_shared<std::optional<std::expected<void, tavrin_map::models::MapError>>>();
    std::thread loader([store = *mapper_, result, &done, executor = executor_]() {
        auto loaded = store->load_all_areas();
        asio::post(executor, [result, loaded = std::move(loaded), &done]() mutable {
            *result = std::move(loaded);
            done.cancel();
        });
    });
    while (!*result) co_await done.async_wait(kNoThrow);
    loader.join();
    if (!**result) echo_warn_str_sync("Failed to load all maps: " + (*result)->error().debug());
    auto atlas = mapper_->atlas();
    for (const auto& [id, area] : atlas->areas)
        echo_str_sync("Loaded map area: " + area->name + " (" + id.to_string() + ")");
}

bool Inner::engine_due(LazyNow& now) const {
    auto due = script_engine_->runtime().next_due();
    return due && *due <= now();
}

std::optional<RuntimeAction> Inner::take_next_action(bool engine_due, LazyNow& now, Clock::time_point& next_tick,
                                                     bool& again) {
    // Nothing taken now means: look again (a list is done, a prompt decided, the tick).
    again = true;
    // A shutdown overtakes every other piece of work.
    if (action_rx_->has_urgent()) return action_rx_->try_recv_urgent();
    ActionStack& stack = loop_state_->actions;
    if (stack.nested()) return stack.take_nested(*script_action_rx_);
    // The server's silence decides the open row on the first turn after its
    // wait, whatever else waits: scripts that keep the loop busy (a flood of
    // script actions, timers always due) cannot put the decision off. What its
    // triggers queue comes behind the script actions queued before it.
    if (decide_prompt_if_due(now)) return std::nullopt;
    // The tick, then the second queue, then the first queue. The tick only
    // pumps the engine, so it counts only while the engine has something due.
    if (engine_due && now() >= next_tick) {
        next_tick = now() + script_engine::kTickPeriod;
        return std::nullopt;
    }
    // Nothing taken now means: nothing to do.
    again = false;
    // Script actions go first, but only so many in a row while the first
    // queue waits: a script that keeps making work (a reload from a timer)
    // cannot starve server lines and typed commands.
    uint32_t& streak = loop_state_->script_streak;
    bool first_waits = action_rx_->len() > 0;
    bool script_waits = stack.has_script(*script_action_rx_);
    if (first_waits && (streak >= kScriptActionsPerTurn || !script_waits)) {
        quiet_sends_ = false;
        streak = 0;
        return action_rx_->try_recv();
    }
    if (!script_waits) return std::nullopt;
    streak = first_waits ? streak + 1 : 0;
    return stack.take_script(*script_action_rx_);
}

void Inner::warn_after_scripts(std::string_view text) {
    (void)script_action_tx_.send(RuntimeAction::Echo{make_shared_string(std::string(text)), true});
}

void Inner::pump_script_engine() {
    auto& engine_runtime = script_engine_->runtime();
    for (uint64_t polls = 0;;) {
        auto polled = engine_runtime.poll_event_loop();
        if (!polled) {
            if (platform::logging::enabled(platform::logging::Level::Warn))
                TLOG_WARN(kTarget, "Error in script engine event loop: {}", polled.error().detailed());
            warn_after_scripts(polled.error().detailed());
            return;
        }
        if (*polled == js_runtime::LoopState::Pending) return;
        if (++polls >= kMaxPollsPerPump) return;
    }
}

asio::awaitable<bool> Inner::begin_run() {
    if (auto opened = log_.open(); !opened) {
        TLOG_WARN(kTarget, "Failed to open session log: {}", opened.error().one_line());
        echo_warn_str_sync("Failed to open the session log: " + opened.error().one_line() +
                           "\nThe session goes on without a log.");
    }
    log_.put_back(std::exchange(loop_state_->log_open_line, {}));
    TLOG_INFO(kTarget, "Session [{}, {} - {}] Started", session_id_, server_name_, profile_name_);
    for (const std::string& warning : script_engine_->take_startup_warnings()) warn_after_scripts(warning);
    if (mapper_) co_await load_maps();

    SessionEvent ready_event = SessionEvent::RuntimeReady{action_tx_};
    if (auto sent = co_await send_event(std::move(ready_event)); !sent) {
        TLOG_ERROR(kTarget, "Failed to send runtime ready event: {}", sent.error().message());
        co_return false;
    }
    TLOG_INFO(kTarget, "Starting session event loop");
    co_return true;
}

bool Inner::pump_engine_if_due(LazyNow& now) {
    // A poll finds work only when the engine has something due (an expired
    // timer, a finished operation, microtasks of a script run); while nothing
    // is due a pump would change nothing, so it is left out and the order of
    // work stays the same.
    if (!engine_due(now)) return false;
    pump_script_engine();
    return engine_due(now);
}

asio::awaitable<Result<void>> Inner::flush_output() {
    // Not a coroutine: the outcome is made here, outside a co_await expression.
    return deliver(flush_buffer_updates());
}

asio::awaitable<void> Inner::end_run_for_full_heap() {
    // Said after the stop's notice, which waits (over the reload too: the
    // stack and the queues outlive it).
    warn_after_scripts(script_engine::kReloadAfterFullHeap);
    (void)co_await flush_output();
    hand_over_open_line();
}

asio::awaitable<bool> Inner::sleep_until_work(asio::steady_timer& wake, Clock::time_point next_tick) {
    Clock::time_point until = Clock::time_point::max();
    if (auto due_at = script_engine_->runtime().next_due()) until = std::max(next_tick, *due_at);
    if (auto prompt_at = loop_state_->row.prompt_at()) until = std::min(until, *prompt_at);
    wake.expires_at(until);
    // Built outside the co_await: GCC 12 may destroy temporaries of a
    // co_await expression twice.
    auto waiting =
        wake.async_wait(kNoThrow) || script_action_rx_->async_wait(kNoThrow) || action_rx_->async_wait(kNoThrow);
    auto ready = co_await std::move(waiting);
    TLOG_TRACE(kTarget, "Session loop woke: {}", ready.index() == 0 ? "tick" : "action");
    co_return ready.index() == 0;
}

asio::awaitable<bool> Inner::report_runtime_error(const Error& error) {
    if (platform::logging::enabled(platform::logging::Level::Warn))
        TLOG_WARN(kTarget, "Error in runtime: {}", error.detailed());
    FlushOutcome echoed = echo_str("Error in runtime: " + error.detailed());
    if (!co_await deliver(std::move(echoed))) {
        TLOG_WARN(kTarget, "Failed to echo line");
        co_return false;
    }
    co_return true;
}

Inner::AfterAction Inner::take_result(ActionResult& result) {
    if (auto* echo = get_if<ActionResult::Echo>(result)) {
        // What an action reports (a script's error, the limit that stopped
        // it) comes after what it caused: the line that ran the script,
        // which waits behind its triggers, and what the script showed.
        loop_state_->actions.push_waiting(RuntimeAction::Echo{make_shared_string(std::move(echo->text))});
    } else if (holds<ActionResult::Reload>(result)) {
        return AfterAction::Reload;
    } else if (holds<ActionResult::Close>(result)) {
        TLOG_INFO(kTarget, "Session [{}, {} - {}] Closing", session_id_, server_name_, profile_name_);
        return AfterAction::End;
    } else if (auto* actions = get_if<ActionResult::Actions>(result)) {
        loop_state_->actions.put_aside(std::move(actions->actions));
    }
    return AfterAction::GoOn;
}

asio::awaitable<bool> Inner::run() {
    Clock::time_point next_tick = Clock::now();
    // Nobody is left to use or close this session: end it.
    if (!co_await begin_run()) co_return false;

    // Background work of the engine that completes wakes a sleeping loop.
    asio::steady_timer wake(executor_, Clock::time_point::max());
    script_engine_->runtime().set_wake_handler([&wake]() { wake.cancel(); });
    struct ClearWake {
        ScriptEngine& engine;
        ~ClearWake() { engine.runtime().set_wake_handler(nullptr); }
    } clear_wake{*script_engine_};

    for (;;) {
        // The clock is read at most once per action, and only while the
        // engine has something due or a server row is open.
        LazyNow now;
        bool due = pump_engine_if_due(now);
        if (script_engine_->needs_rebuild()) {
            co_await end_run_for_full_heap();
            co_return true;
        }

        // Made in place by the choice, not assigned: an action is large.
        bool again = false;
        std::optional<RuntimeAction> next = take_next_action(due, now, next_tick, again);
        if (!next) {
            if (again) continue;
            if (!output_.empty()) {
                // What the engine showed on its own (a timer's echo or error)
                // goes out now, not with the next server text.
                if (!co_await flush_output()) co_return false;
                continue;
            }
            if (co_await sleep_until_work(wake, next_tick)) next_tick = Clock::now() + script_engine::kTickPeriod;
            continue;
        }

        // Handle it (in place: a waiting handler reads it until it completes)
        // and act on the outcome.
        Handling handling = handle_action(*next);
        if (auto* waiting = std::get_if<asio::awaitable<Result<ActionResult>>>(&handling)) {
            auto wait = std::move(*waiting);
            auto waited = co_await std::move(wait);
            handling.emplace<Result<ActionResult>>(std::move(waited));
        }
        loop_state_->actions.take_consequences(*script_action_rx_);
        auto* handled = std::get_if<Result<ActionResult>>(&handling);
        if (!*handled) {
            if (!co_await report_runtime_error(handled->error())) co_return false;
            continue;
        }
        switch (take_result(**handled)) {
            case AfterAction::GoOn: break;
            case AfterAction::Reload:
                // A rebuild is a whole turn of script work: what waits on the first
                // queue (the definitions for the next run among it) comes next.
                loop_state_->script_streak = kScriptActionsPerTurn;
                // Lines already committed go out now: this run's buffer goes with it.
                if (!co_await flush_output()) co_return false;
                hand_over_open_line();
                co_return true;
            case AfterAction::End: co_return false;
        }
    }
}

}  // namespace tavrin_core::session::runtime
