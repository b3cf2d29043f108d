#include "core/src/session/runtime.h"

#include <iterator>
#include <map>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "core/src/session.h"
#include "core/src/session/registry.h"
#include "core/src/session/runtime/inner.h"
#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime {

namespace {

constexpr const char* kTarget = "tavrin_core::session::runtime";

// The join handles of the session threads. A thread that ends moves its own
// handle into `ended` and joins the one it finds there, which has ended too:
// a closed session's stack goes back when the next one ends, not at exit, and
// nothing that starts or closes a session waits on one.
struct RuntimeThreads {
    std::mutex mutex;
    // Keyed by start order.
    std::map<uint64_t, std::thread> live;
    uint64_t next_key = 0;
    std::thread ended;
};

RuntimeThreads& runtime_threads() {
    static auto* threads = new RuntimeThreads();
    return *threads;
}

// The last step of a session thread.
void reap_on_end(uint64_t key) {
    auto& threads = runtime_threads();
    std::thread previous;
    {
        std::lock_guard lock(threads.mutex);
        auto own = threads.live.find(key);
        // Not there: `join_runtime_threads` took it and joins it.
        if (own == threads.live.end()) return;
        previous = std::exchange(threads.ended, std::move(own->second));
        threads.live.erase(own);
    }
    // It has put itself here in the same way: all it has left to do is join
    // the one before it, which is as far, and return.
    if (previous.joinable()) previous.join();
}

// What the session thread owns for its whole life.
struct ThreadParams {
    JsxRoot jsx_root;
    SharedString server_name;
    SharedString profile_name;
    ActionSender script_action_tx;
    ActionReceiver action_rx;
    ActionReceiver script_action_rx;
    ActionSender action_tx;
    EventSender event_tx;
    SessionId session_id;
    std::optional<Mapper> mapper;
    js_runtime::ScriptLimits script_limits;
    std::shared_ptr<js_runtime::ScriptInterrupt> script_interrupt;
    std::chrono::milliseconds line_end_wait;
};

// Runs `task` on the executor until it completes.
template <typename T>
T run_to_completion(asio::io_context& io, asio::awaitable<T> task) {
    std::optional<T> result;
    asio::co_spawn(io, std::move(task), [&](std::exception_ptr error, T value) {
        if (error) std::rethrow_exception(error);
        result = std::move(value);
    });
    while (!result) {
        if (io.run_one() == 0) io.restart();
    }
    return std::move(*result);
}

// Destroys `doomed` inside a task of the executor, so that what it ends (the
// connection's task) can finish there.
template <typename T>
void destroy_on_executor(asio::io_context& io, std::unique_ptr<T> doomed) {
    run_to_completion(io, [](std::unique_ptr<T> owned) -> asio::awaitable<bool> {
        owned.reset();
        co_return true;
    }(std::move(doomed)));
    io.poll();
}

// A session whose script side cannot be built never gets to its action loop:
// the pane is told why, in warning lines, and the session ends.
void report_build_failure(asio::io_context& io, const ThreadParams& params, const std::string& message) {
    TLOG_ERROR(kTarget, "Failed to build the session runtime: {}", message);
    auto updates = std::make_shared<std::vector<BufferUpdate>>();
    std::string_view text = message;
    updates->emplace_back(BufferUpdate::EnsureNewLine{});
    for (bool first = true;; first = false) {
        size_t lf = text.find('\n');
        std::string line = (first ? "Failed to start the session: " : "") + std::string(text.substr(0, lf));
        updates->emplace_back(BufferUpdate::Append{styled_line::StyledLine::from_warn_str(line)});
        updates->emplace_back(BufferUpdate::EnsureNewLine{});
        if (lf == std::string_view::npos) break;
        text.remove_prefix(lf + 1);
    }
    TaggedSessionEvent event{params.session_id, SessionEvent::UpdateBuffer{std::move(updates)}};
    run_to_completion(io, [](EventSender tx, TaggedSessionEvent report) -> asio::awaitable<bool> {
        (void)co_await tx.send(std::move(report));
        co_return true;
    }(params.event_tx, std::move(event)));
}

void session_thread(ThreadParams params) {
    auto pending_line_operations = std::make_shared<line_operation::PendingOperations>();
    auto line_count = std::make_shared<size_t>(0);
    auto loop_state = std::make_shared<LoopState>();
    loop_state->row = ServerRow(params.line_end_wait);
    auto io = std::make_shared<asio::io_context>(1);

    // Builds the script engine and the trigger manager (on this thread, outside
    // every task of the executor) and assembles `Inner` around them.
    auto assemble = [&](std::unique_ptr<connection::Connection>& connection, ActionReceiver& action_rx,
                        ActionReceiver& script_action_rx) -> std::unique_ptr<Inner> {
        std::unique_ptr<ScriptEngine> engine;
        try {
            engine = std::make_unique<ScriptEngine>(params.session_id, params.server_name, params.jsx_root,
                                                    params.mapper, params.script_action_tx, params.event_tx,
                                                    pending_line_operations, script_engine::WeakLineCount(line_count),
                                                    io, params.script_limits, params.script_interrupt);
        } catch (const std::exception& error) {
            // A session asked to end while it was starting has nothing to report.
            if (!params.script_interrupt->stopped_all()) report_build_failure(*io, params, error.what());
            return nullptr;
        }
        auto manager = std::make_unique<trigger::Manager>(params.script_action_tx);
        return std::make_unique<Inner>(
            Inner::Parts{std::move(manager), std::move(engine), std::move(action_rx), std::move(script_action_rx),
                         params.action_tx, params.script_action_tx, params.event_tx, std::move(connection),
                         pending_line_operations, line_count, params.mapper, *params.server_name, *params.profile_name,
                         params.session_id, io->get_executor(), loop_state});
    };

    std::unique_ptr<connection::Connection> no_connection;
    auto inner = assemble(no_connection, params.action_rx, params.script_action_rx);
    while (inner) {
        bool reload = run_to_completion(*io, inner->run());
        if (!reload) break;
        TLOG_INFO(kTarget, "Reloading session runtime...");
        // From here until the next definitions are in place, commands wait;
        // hotkeys come again under new ids.
        loop_state->commands.begin();
        loop_state->hotkeys.start_run();
        auto connection = inner->take_connection();
        auto action_rx = inner->take_action_rx();
        auto script_action_rx = inner->take_script_action_rx();
        destroy_on_executor(*io, std::move(inner));
        inner = assemble(connection, action_rx, script_action_rx);
        if (!inner) {
            destroy_on_executor(*io, std::move(connection));
            break;
        }
        TLOG_INFO(kTarget, "Session runtime reloaded successfully");
    }

    if (inner) {
        TLOG_INFO(kTarget, "Dropping inner");
        destroy_on_executor(*io, std::move(inner));
    }
    TLOG_INFO(kTarget, "Unregistering session");
    registry::unregister_runtime(params.session_id);
    TLOG_INFO(kTarget, "Runtime thread shutting down");
    io.reset();
}

}  // namespace

Inner::Inner(Parts parts)
    : mapper_(std::move(parts.mapper)),
      pending_line_operations_(std::move(parts.pending_line_operations)),
      log_(parts.server_name, parts.profile_name),
      output_(std::move(parts.line_count)),
      connection_(std::move(parts.connection)),
      event_tx_(std::move(parts.event_tx)),
      action_tx_(std::move(parts.action_tx)),
      script_action_tx_(std::move(parts.script_action_tx)),
      script_action_rx_(std::move(parts.script_action_rx)),
      action_rx_(std::move(parts.action_rx)),
      script_engine_(std::move(parts.script_engine)),
      trigger_manager_(std::move(parts.trigger_manager)),
      server_name_(parts.server_name),
      profile_name_(parts.profile_name),
      session_id_(parts.session_id),
      executor_(std::move(parts.executor)),
      loop_state_(std::move(parts.loop_state)) {}

Runtime::Runtime(SharedString server_name, SharedString profile_name, SharedString caption, EventSender event_tx,
                 ActionSender action_tx, ActionSender script_action_tx, SessionId session_id)
    : server_name(std::move(server_name)),
      profile_name(std::move(profile_name)),
      caption(std::move(caption)),
      event_tx(std::make_unique<const EventSender>(std::move(event_tx))),
      action_tx(std::move(action_tx)),
      script_action_tx(std::move(script_action_tx)),
      session_id(session_id) {}

Runtime::~Runtime() = default;

std::shared_ptr<const Runtime> Runtime::start(SharedString server_name, SharedString profile_name, SharedString caption,
                                              JsxRoot jsx_root, std::optional<Mapper> mapper, EventSender event_tx,
                                              SessionId session_id, js_runtime::ScriptLimits script_limits,
                                              std::chrono::milliseconds line_end_wait) {
    auto first = action_queue();
    auto second = action_queue();
    std::shared_ptr<const Runtime> runtime(new Runtime(std::move(server_name), std::move(profile_name),
                                                       std::move(caption), std::move(event_tx), first.first,
                                                       second.first, session_id));
    auto interrupt = std::make_shared<js_runtime::ScriptInterrupt>();
    auto stop_scripts = [interrupt](const RuntimeAction& action) {
        if (holds<RuntimeAction::Shutdown>(action))
            interrupt->stop_all();
        else if (holds<RuntimeAction::Reload>(action))
            interrupt->stop_current();
    };
    runtime->action_tx.observe_sends(stop_scripts);
    runtime->script_action_tx.observe_sends(stop_scripts);
    ThreadParams params{std::move(jsx_root),
                        runtime->server_name,
                        runtime->profile_name,
                        runtime->script_action_tx,
                        std::move(first.second),
                        std::move(second.second),
                        runtime->action_tx,
                        *runtime->event_tx,
                        session_id,
                        std::move(mapper),
                        script_limits,
                        std::move(interrupt),
                        line_end_wait};
    // Entered before the thread exists, so the thread's end always finds it.
    registry::register_runtime(session_id, runtime);
    auto& threads = runtime_threads();
    try {
        // Held until the handle is in place: the thread looks for it when it ends.
        std::lock_guard lock(threads.mutex);
        uint64_t key = threads.next_key++;
        threads.live.emplace(key, std::thread([key, params = std::move(params)]() mutable {
                                 session_thread(std::move(params));
                                 reap_on_end(key);
                             }));
    } catch (...) {
        registry::unregister_runtime(session_id);
        throw;
    }
    return runtime;
}

void join_runtime_threads() {
    auto& threads = runtime_threads();
    for (;;) {
        std::thread thread;
        {
            std::lock_guard lock(threads.mutex);
            if (!threads.live.empty()) {
                auto last = std::prev(threads.live.end());
                thread = std::move(last->second);
                threads.live.erase(last);
            } else {
                thread = std::move(threads.ended);
            }
        }
        // Joined outside the lock: a session that ends meanwhile reaps itself.
        if (!thread.joinable()) return;
        thread.join();
    }
}

}  // namespace tavrin_core::session::runtime
