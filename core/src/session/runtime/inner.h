#pragma once
// The session's state on its own thread (`Inner`) and what its action loop
// keeps over a reload (`LoopState`). Private to the session: only core's
// session sources and core's tests include it; everything else reaches a
// session through `session.h` and `runtime.h`.

#include <chrono>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <asio.hpp>

#include "core/src/error.h"
#include "core/src/session/connection.h"
#include "core/src/session/events.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime.h"
#include "core/src/session/runtime/action_stack.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/command_hold.h"
#include "core/src/session/runtime/held_output.h"
#include "core/src/session/runtime/hotkey_table.h"
#include "core/src/session/runtime/output_batch.h"
#include "core/src/session/runtime/script_action.h"
#include "core/src/session/runtime/script_engine.h"
#include "core/src/session/runtime/server_row.h"
#include "core/src/session/runtime/session_log.h"
#include "core/src/session/runtime/trigger/manager.h"
#include "core/src/shared_string.h"
#include "map/src/mapper.h"

namespace tavrin_core::session::runtime {

using script_action::ScriptAction;
using script_engine::LineCount;
using script_engine::PendingLineOperations;
using script_engine::ScriptEngine;

// What a flush gives: nothing to send, the batch's event still to be sent (the
// caller awaits it before anything else), or the error that stopped it.
using FlushOutcome = Result<std::optional<TaggedSessionEvent>>;

// What the action loop keeps from one run to the next, so that a reload loses
// no work that was waiting.
struct LoopState {
    ActionStack actions;
    // Script actions taken in a row while the first queue waited.
    uint32_t script_streak = 0;
    // The server row still arriving, and the pane's open line.
    ServerRow row;
    ScreenLine screen;
    // The session's own text waiting for the open row's decision.
    HeldOutput held_output;
    // The pane's open line as the last run's log had it: a reload moves it to
    // the next run's log, where its line's commit completes or takes it back.
    std::string log_open_line;
    // Server rows whose commit waits behind their triggers, oldest first.
    // Commits come in this order, so the oldest is the row whose triggers run
    // now: the script engine's current line.
    struct AwaitingCommit {
        StyledLine line;
        bool prompt = false;
        // A line end that ended the prompt before it (`line` is that prompt).
        bool ends_prompt = false;
        // The session's own text that shows right after it.
        std::vector<HeldOutput::Text> after;
    };
    std::deque<AwaitingCommit> awaiting_commit;
    // The last row, when it was decided a prompt and no server text came
    // after it: a line end that comes next ends it.
    std::optional<StyledLine> prompt_awaiting_line_end;
    // The server echoes what is typed (telnet WILL ECHO: a password prompt),
    // until it says WONT ECHO or the connection ends. Meanwhile no sent line
    // is echoed.
    bool server_echoes = false;
    // Commands given before the run's definitions are in place.
    CommandHold commands;
    // Hotkey ids go on from run to run.
    HotkeyTable hotkeys;
};

// The session's state on its own thread; no other thread touches it.
class Inner {
public:
    struct Parts {
        std::unique_ptr<trigger::Manager> trigger_manager;
        std::unique_ptr<ScriptEngine> script_engine;
        ActionReceiver action_rx;
        ActionReceiver script_action_rx;
        ActionSender action_tx;
        ActionSender script_action_tx;
        EventSender event_tx;
        std::unique_ptr<connection::Connection> connection;
        PendingLineOperations pending_line_operations;
        LineCount line_count;
        std::optional<Mapper> mapper;
        std::string_view server_name;
        std::string_view profile_name;
        SessionId session_id;
        asio::any_io_executor executor;
        std::shared_ptr<LoopState> loop_state;
    };
    explicit Inner(Parts parts);

    // One run of the action loop: true to reload the session, false to end it.
    asio::awaitable<bool> run();
    // One action's handling: done at once (server lines, commits, commands,
    // scripts, definitions, a reload or the end: no coroutine frame), or a wait still to run (event
    // sends, flushes), which reads `action` until it completes. Every kind has
    // its handler: a new kind without one does not compile.
    using Handling = std::variant<Result<ActionResult>, asio::awaitable<Result<ActionResult>>>;
    Handling handle_action(RuntimeAction& action);

    // Taken out before a reload rebuilds the rest.
    std::unique_ptr<connection::Connection> take_connection() { return std::move(connection_); }
    ActionReceiver take_action_rx() { return std::move(*action_rx_); }
    ActionReceiver take_script_action_rx() { return std::move(*script_action_rx_); }

private:
    // Output (all of it reaches the pane at the next flush, in queue order).
    // A sent line is echoed unless `masked` (typed into the masked input), the
    // server echoes, or it is the text sent on connect's doing.
    FlushOutcome send(std::string_view text, bool masked = false);
    FlushOutcome echo_str(std::string_view text);
    FlushOutcome echo_warn_str(std::string_view text);
    void echo_str_sync(std::string_view text);
    void echo_warn_str_sync(std::string_view text);
    // Writes the batch to the session log and makes the pane's event of it.
    FlushOutcome flush_buffer_updates();
    static std::optional<StyledLine> apply_pending_line_operations(const PendingLineOperations& pending,
                                                                   StyledLine line);

    // The session's own text: it shows now, or after the row still undecided
    // (`HeldOutput`), or after the prompt whose commit waits, in the order it
    // came.
    void add_own(HeldOutput::Kind kind, std::string_view text);
    void show_own(HeldOutput::Kind kind, std::string_view text);
    void show_own(const std::vector<HeldOutput::Text>& texts);
    // Ends the pane's open line, if any: what comes next starts a line of its own.
    void close_open_line();
    // Makes the edits kept for the pane's open line on what it shows now.
    void make_kept_edits();
    // Before a reload: the pane's open line leaves this run's log for the next.
    void hand_over_open_line();
    // A piece of the row still arriving; shown when the row is streaming.
    void take_piece(const StyledLine& piece);
    // The open row has been silent for the wait (or the connection ended): it
    // is a prompt. Its prompt triggers run on it (not at the connection's end).
    void decide_prompt(bool run_triggers);
    // A row is decided, a line (`ends`) or a prompt, after its triggers ran:
    // its commit comes after what they queued, at once when they queued
    // nothing and no script action waits, else behind it all; what the
    // session added itself while it was undecided shows after it.
    void decided(StyledLine row, bool ends, bool ends_prompt = false);
    bool can_commit_now() const;
    Result<ActionResult> commit_awaiting();
    // A decided row's commit, with the edits its triggers made.
    void commit_row(StyledLine row, bool ends);
    // The commit of a line end that ended the prompt `row`: it ends the
    // prompt's screen row, with the edits its line triggers made of it.
    void commit_ended_prompt(const StyledLine& row);
    // Puts `shown` (nothing when gagged) onto the pane's open line, in place of
    // the pieces a streaming row showed there, with the edits kept for it.
    void show_row(std::optional<StyledLine> shown, bool ends);
    // The script engine's current line: a row decided becomes it unless an
    // earlier one still waits for its commit; after a commit it is the next
    // row waiting, if any.
    void begin_line(const StyledLine& line);
    void end_line();
    // Awaits a flush outcome: sends the batch, if any.
    asio::awaitable<Result<void>> deliver(FlushOutcome outcome);
    asio::awaitable<Result<void>> send_event(SessionEvent event);
    asio::awaitable<Result<void>> send_lines(std::string_view text, bool masked = false);
    // Tells the pane when the server starts or stops echoing what is typed.
    asio::awaitable<Result<void>> set_server_echo(bool on);
    Result<ActionResult> command_cut(std::string_view text, bool secret = false);
    // A script run's outcome: its returned text runs as a command at `depth` + 1;
    // a failure of either is echoed after `error_prefix`.
    ActionResult finish_script(Result<script_engine::ScriptRun> ran, uint32_t depth, std::string_view error_prefix);
    template <typename Run>
    ActionResult run_capturing(Run run, uint32_t depth, const std::optional<CaptureFlag>& captured,
                               std::string_view error_prefix);
    asio::awaitable<Result<ActionResult>> report(SessionEvent event);

    Handling handle(RuntimeAction::IncomingLine& a);
    Handling handle(RuntimeAction::PartialLine& a);
    Handling handle(RuntimeAction::CommitLine& a);
    Result<ActionResult> handle(RuntimeAction::CommitPartialLine& a);
    Result<ActionResult> handle(RuntimeAction::Send& a);
    Result<ActionResult> handle(RuntimeAction::ProcessCommand& a);
    Result<ActionResult> handle(RuntimeAction::RunScript& a);
    Result<ActionResult> handle(RuntimeAction::CallJavascriptFunction& a);
    Result<ActionResult> handle(RuntimeAction::Connect& a);
    Result<ActionResult> handle(RuntimeAction::AddAlias& a);
    Result<ActionResult> handle(RuntimeAction::AddJavascriptFunctionAlias& a);
    Result<ActionResult> handle(RuntimeAction::AddTrigger& a);
    Result<ActionResult> handle(RuntimeAction::AddDefinitions& a);
    Result<ActionResult> handle(RuntimeAction::DefinitionsInPlace& a);
    Result<ActionResult> handle(RuntimeAction::AddJavascriptFunctionTrigger& a);
    Result<ActionResult> handle(RuntimeAction::SetAliasEnabled& a);
    Result<ActionResult> handle(RuntimeAction::SetTriggerEnabled& a);
    Result<ActionResult> handle(RuntimeAction::Reload& a);
    Result<ActionResult> handle(RuntimeAction::Shutdown& a);
    Result<ActionResult> handle(RuntimeAction::Noop& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::Flush& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::SendRaw& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::SendMasked& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::SendUnlessCaptured& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::Echo& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::BufferLineOperation& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::AddHotkey& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::RunHotkey& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::SetCurrentLocation& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::ServerEcho& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::Connected& a);
    asio::awaitable<Result<ActionResult>> handle(RuntimeAction::Disconnected& a);
    trigger::Manager::ScriptCompiler compile_script();
    // A hotkey's action; a script is named after `owner` ("hotkey 'F5'").
    Result<ScriptAction> compile_action(const std::optional<std::string>& script, models::ScriptLang language,
                                        std::string_view owner);
    asio::awaitable<void> load_maps();
    // One pump of the engine's event loop: at most 16 polls, never waiting.
    void pump_script_engine();
    // A warning about scripts, shown after everything they queued so far (what
    // they showed), in the second queue's order.
    void warn_after_scripts(std::string_view text);
    // The current time, read from the clock on first use.
    class LazyNow {
    public:
        std::chrono::steady_clock::time_point operator()() {
            if (!now_) now_ = std::chrono::steady_clock::now();
            return *now_;
        }

    private:
        std::optional<std::chrono::steady_clock::time_point> now_;
    };
    // Whether the engine has work due `now`.
    bool engine_due(LazyNow& now) const;
    // Decides the open row a prompt when its wait is over by `now` and nothing
    // has come meanwhile; true when it did.
    bool decide_prompt_if_due(LazyNow& now);
    // The next action by the loop's order (urgent, nested, a prompt's decision,
    // tick, second queue with fairness, first queue). Nothing, with `again`,
    // when the loop is to look again (a list is done, the tick came, a prompt
    // was decided); without, when it is idle.
    std::optional<RuntimeAction> take_next_action(bool engine_due, LazyNow& now,
                                                  std::chrono::steady_clock::time_point& next_tick, bool& again);

    // The steps of one run of the loop, in their order.
    // Opens the session log, loads the maps and tells the pane the session is
    // ready; false when nobody is left to tell.
    asio::awaitable<bool> begin_run();
    // Pumps the engine when it has work due; whether it still has.
    bool pump_engine_if_due(LazyNow& now);
    // Flushes the batch and awaits its delivery.
    asio::awaitable<Result<void>> flush_output();
    // The engine's heap is full: what this run showed goes out and the pane's
    // open line moves on to the next run, whatever the delivery's outcome.
    asio::awaitable<void> end_run_for_full_heap();
    // Sleeps until an action arrives or the engine has work: its next due time
    // (never before `next_tick`), or a wake-up; or until the server's silence
    // decides the open row. True when the timer woke it.
    asio::awaitable<bool> sleep_until_work(asio::steady_timer& wake, std::chrono::steady_clock::time_point next_tick);
    // Echoes an action's error; false when the pane is gone.
    asio::awaitable<bool> report_runtime_error(const Error& error);
    // What the loop does after an action's result.
    enum class AfterAction { GoOn, Reload, End };
    AfterAction take_result(ActionResult& result);

    // Members are destroyed bottom-up: the trigger manager first, the map store last.
    std::optional<Mapper> mapper_;
    PendingLineOperations pending_line_operations_;
    RunLog log_;
    OutputBatch output_;
    std::unique_ptr<connection::Connection> connection_;
    EventSender event_tx_;
    ActionSender action_tx_;
    // The second queue's sending end: the session's own notices about scripts
    // go behind what the scripts queued there.
    ActionSender script_action_tx_;
    std::optional<ActionReceiver> script_action_rx_;
    std::optional<ActionReceiver> action_rx_;
    std::unique_ptr<ScriptEngine> script_engine_;
    std::unique_ptr<trigger::Manager> trigger_manager_;

    std::string_view server_name_;
    std::string_view profile_name_;
    SessionId session_id_;
    asio::any_io_executor executor_;
    std::shared_ptr<LoopState> loop_state_;
    // True from the send of the text sent on connect until the loop next takes
    // an action from outside: what happens meanwhile is that text's doing. It
    // usually holds a password, and so may all it causes (an alias's match and
    // captures, what its script or expansion sends): the commands are written
    // without an echo, and a script run's log record names that text instead
    // of its match.
    bool quiet_sends_ = false;
};

}  // namespace tavrin_core::session::runtime
