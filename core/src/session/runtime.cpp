#include "core/src/session/runtime.h"

#include <mutex>
#include <thread>
#include <vector>

#include "core/src/session/registry.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime {

namespace {

constexpr const char* kTarget = "tavrin_core::session::runtime";

// RUNTIME_THREADS: the join handles of all session threads, in start order.
struct RuntimeThreads {
    std::mutex mutex;
    std::vector<std::thread> threads;
};

RuntimeThreads& runtime_threads() {
    static auto* threads = new RuntimeThreads();
    return *threads;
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
};

// Builds the script side of a session (outside any task of the executor).
// The script engine joins here once it is part of the build.
EngineLink build_script_engine(const ThreadParams&) { return EngineLink(); }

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

// Destroys `inner` inside a task of the executor, so that what it ends (the
// connection's task) can finish there.
void destroy_on_executor(asio::io_context& io, std::unique_ptr<Inner> inner) {
    run_to_completion(io, [](std::unique_ptr<Inner> doomed) -> asio::awaitable<bool> {
        doomed.reset();
        co_return true;
    }(std::move(inner)));
    io.poll();
}

void session_thread(ThreadParams params) {
    auto pending_line_operations = std::make_shared<std::vector<LineOperation>>();
    auto line_count = std::make_shared<uint64_t>(0);
    auto io = std::make_shared<asio::io_context>(1);

    auto assemble = [&](std::unique_ptr<connection::Connection> connection, ActionReceiver action_rx,
                        ActionReceiver script_action_rx) {
        EngineLink engine = build_script_engine(params);
        auto manager = std::make_unique<trigger::Manager>(params.script_action_tx);
        return std::make_unique<Inner>(Inner::Parts{
            std::move(manager), std::move(engine), std::move(action_rx), std::move(script_action_rx),
            params.action_tx, params.script_action_tx, params.event_tx, std::move(connection),
            pending_line_operations, line_count, params.mapper, *params.server_name, *params.profile_name,
            params.session_id, io->get_executor()});
    };

    auto inner = assemble(nullptr, std::move(params.action_rx), std::move(params.script_action_rx));
    for (;;) {
        bool reload = run_to_completion(*io, inner->run());
        if (!reload) break;
        TLOG_INFO(kTarget, "Reloading session runtime...");
        auto connection = inner->take_connection();
        auto action_rx = inner->take_action_rx();
        auto script_action_rx = inner->take_script_action_rx();
        destroy_on_executor(*io, std::move(inner));
        inner = assemble(std::move(connection), std::move(action_rx), std::move(script_action_rx));
        TLOG_INFO(kTarget, "Session runtime reloaded successfully");
    }

    TLOG_INFO(kTarget, "Dropping inner");
    destroy_on_executor(*io, std::move(inner));
    TLOG_INFO(kTarget, "Unregistering session");
    registry::unregister_runtime(params.session_id);
    TLOG_INFO(kTarget, "Runtime thread shutting down");
    io.reset();
}

}  // namespace

Inner::Inner(Parts parts)
    : mapper(std::move(parts.mapper)),
      line_count(std::move(parts.line_count)),
      pending_line_operations(std::move(parts.pending_line_operations)),
      connection(std::move(parts.connection)),
      event_tx(std::move(parts.event_tx)),
      script_action_tx(std::move(parts.script_action_tx)),
      action_tx(std::move(parts.action_tx)),
      script_action_rx(std::move(parts.script_action_rx)),
      action_rx(std::move(parts.action_rx)),
      script_engine(std::move(parts.script_engine)),
      trigger_manager(std::move(parts.trigger_manager)),
      server_name(parts.server_name),
      profile_name(parts.profile_name),
      session_id(parts.session_id),
      executor_(std::move(parts.executor)) {}

Runtime::Runtime(SharedString server_name, SharedString profile_name, SharedString caption, JsxRoot jsx_root,
                 std::optional<Mapper> mapper, EventSender event_tx, SessionId session_id, ActionQueue first,
                 ActionQueue second)
    : server_name(std::move(server_name)),
      profile_name(std::move(profile_name)),
      caption(std::move(caption)),
      event_tx(std::move(event_tx)),
      action_tx(first.first),
      script_action_tx(second.first),
      session_id(session_id) {
    ThreadParams params{std::move(jsx_root),   this->server_name,        this->profile_name,
                        script_action_tx,      std::move(first.second),  std::move(second.second),
                        action_tx,             this->event_tx,           session_id};
    params.mapper = std::move(mapper);
    std::thread thread(session_thread, std::move(params));
    auto& threads = runtime_threads();
    std::lock_guard lock(threads.mutex);
    threads.threads.push_back(std::move(thread));
}

void join_runtime_threads() {
    auto& threads = runtime_threads();
    std::lock_guard lock(threads.mutex);
    while (!threads.threads.empty()) {
        std::thread thread = std::move(threads.threads.back());
        threads.threads.pop_back();
        if (thread.joinable()) thread.join();
    }
}

}  // namespace tavrin_core::session::runtime
