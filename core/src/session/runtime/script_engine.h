#pragma once
// A session's JavaScript engine: one runtime (one V8 isolate with its main
// context) with the system's extensions, the session API script and the user's
// modules; it compiles trigger, alias and hotkey scripts and runs them and the
// script functions that scripts register. Built and used on the session thread
// only. See ARCHITECTURE.md ("Script engine").

#include <v8.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/error.h"
#include "core/src/models/script_lang.h"
#include "core/src/session/channel.h"
#include "core/src/session/events.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/script_engine/definition_javascript.h"
#include "core/src/session/runtime/script_engine/state.h"
#include "core/src/session/runtime/script_engine/tick_interval.h"
#include "core/src/session/runtime/trigger/captures.h"
#include "core/src/session/styled_line.h"
#include "core/src/shared_string.h"
#include "jsx_widgets/src/widget.h"
#include "map/src/mapper.h"
#include "platform/js_runtime/src/runtime.h"

namespace asio {
class io_context;
}

namespace tavrin_core::session::runtime::script_engine {

inline constexpr std::string_view kLogTarget = "tavrin_core::session::runtime::script_engine";
// The URL of the generated module that imports the user's modules.
inline constexpr std::string_view kModulesUrl = "tavrin://modules";
// How long construction waits for the user's modules to finish their top level.
inline constexpr std::chrono::milliseconds kModuleEvaluationTimeout{10'000};
inline constexpr std::chrono::microseconds kTickPeriod{100};
// Shown when a stopped script left the engine's heap full: the session reloads.
inline constexpr std::string_view kReloadAfterFullHeap =
    "Script memory is still full after a script was stopped: reloading the session's scripts";
// Shown when the modules left it full: there is no point reloading them at once.
inline constexpr std::string_view kScriptsOffAfterFullHeap =
    "Script memory is still full after the modules loaded: scripts stay off until the session reloads";

// An unrecoverable failure while building an engine (no data folder, no
// runtime, a failing session API script). Ends the session thread.
struct ScriptEngineError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Whether a script run may edit the line being processed.
enum class LineEdits { Refused, Taken };

// How a run's messages name a script whose owner is not given.
inline constexpr std::string_view kUnnamedScript = "a script";

// The end of a script run: what the action loop does next (go on, or echo the
// script's error), and the text the script returned, which the caller runs as
// a command one level deeper.
struct ScriptRun {
    ActionResult outcome = ActionResult::Continue{};
    std::optional<SharedString> command;
};

// The source of the generated main module: one import line per module URL, each
// URL written as an escaped string literal, joined by line feeds.
std::string modules_import_source(const std::vector<std::string>& urls);

// An elapsed time as a decimal number in the largest of s, ms, µs and ns that
// keeps it at 1 or above: "1.5ms", "850ns", "2s".
std::string format_duration(std::chrono::nanoseconds elapsed);

class ScriptEngine {
public:
    // Must be called on the session thread outside every
    // handler of `executor`: it runs the module loading to completion on it.
    // Throws `ScriptEngineError` on the unrecoverable failures; failures of the
    // module loading are only logged.
    ScriptEngine(SessionId session_id, SharedString server_name, jsx_widgets::widget::JsxRoot jsx_root,
                 std::optional<tavrin_map::mapper::Mapper> mapper, ActionSender script_action_tx, EventSender event_tx,
                 PendingLineOperations pending_line_operations, WeakLineCount line_count,
                 std::shared_ptr<asio::io_context> executor, js_runtime::ScriptLimits limits = {},
                 std::shared_ptr<js_runtime::ScriptInterrupt> interrupt = {});
    // Logs "Dropping script engine", then destroys the runtime, then the rest.
    ~ScriptEngine();
    ScriptEngine(const ScriptEngine&) = delete;
    ScriptEngine& operator=(const ScriptEngine&) = delete;

    // Imports every module file of the server's "modules" folder through the
    // generated main module and waits (driving the event loop) until their
    // evaluation has finished, or `timeout` has passed. Only a failure before
    // anything was loaded, or of the event loop, is returned; the rest is logged.
    // A module that does not load or throws is also added to `warnings`, for
    // the session to show: what failed and what did not run, then on the next
    // line the file, line and column the engine names, and its message.
    static Result<void> load_modules(js_runtime::Runtime& runtime, const std::string& server_name,
                                     std::vector<std::string>& warnings,
                                     std::chrono::milliseconds timeout = kModuleEvaluationTimeout);

    // Compiles a classic script bound to the main context; its id is its
    // position in `scripts()`. A failed compile uses up no id and says where:
    // "Failed to compile script: line 1, column 9: SyntaxError: ...". `owner`
    // ("alias 'heal'") names the script in its stack traces.
    Result<std::size_t> add_script(std::string_view text, std::string_view owner = {});
    // The script of a definition in its language: TypeScript is transpiled to
    // JavaScript first. Plain text is not a script (the caller never passes it).
    Result<std::size_t> add_definition_script(std::string_view text, models::ScriptLang language,
                                              std::string_view owner = {});

    void set_current_line(std::optional<styled_line::StyledLine> line);
    void set_is_captured(bool captured);
    bool get_is_captured() const;
    // A new 100-microsecond tick on the engine's executor, first tick due at once.
    TickInterval tick_interval() const;

    // Runs compiled script `script_id` with the global "matches" set from
    // `matches`; a returned string comes back as the command to run, an
    // exception as `ActionResult::Echo`. With `LineEdits::Taken` (a trigger
    // fired by the line being processed) the run may edit the current line,
    // if there is one; any other run's edits throw. `owner` ("trigger 'tell'")
    // names the script: an exception or a stop is shown and logged as "Error
    // in trigger 'tell': " and its text, and the run's time is logged at info
    // level under that name, never with the text the script ran on (a tell
    // or a password may be in it).
    Result<ScriptRun> run_script(std::size_t script_id, const MatchList& matches, LineEdits edits = LineEdits::Refused,
                                 std::string_view owner = kUnnamedScript);
    // Calls stored function `function_id` with the matches object as argument;
    // otherwise as `run_script`.
    Result<ScriptRun> call_javascript_function(std::size_t function_id, const MatchList& matches,
                                               LineEdits edits = LineEdits::Refused,
                                               std::string_view owner = kUnnamedScript);

    js_runtime::Runtime& runtime() { return *runtime_; }
    // What the session should show once it starts: modules that failed, a
    // module stopped at a bound, or the modules having left the heap full. Once.
    std::vector<std::string> take_startup_warnings() { return std::move(startup_warnings_); }
    // A script stopped at the heap limit left it full: the session should
    // reload. Not when the modules did so (reloading would do it again).
    bool needs_rebuild() const { return runtime_->exhausted() && !exhausted_by_modules_; }
    const CurrentLineCell& current_line() const { return current_line_; }
    const SharedFunctionTable& function_table() const { return function_table_; }
    const std::vector<js_runtime::Persistent<v8::Script>>& scripts() const { return scripts_; }

private:
    static constexpr std::size_t kInlinePairs = 8;
    v8::Local<v8::Object> matches_object(v8::Isolate* isolate, const MatchList& matches);
    static ScriptRun finish_run(const js_runtime::Result<v8::Local<v8::Value>>& result, v8::Isolate* isolate,
                                std::string_view owner);
    // Opens the current line's edits for one run, when asked and a line is current.
    class LineEditScope;

    // Released in reverse order: the runtime first, the compiled scripts last.
    std::vector<js_runtime::Persistent<v8::Script>> scripts_;
    SharedFunctionTable function_table_;
    ActionSender script_action_tx_;
    std::optional<tavrin_map::mapper::Mapper> mapper_;
    EventSender event_tx_;
    CurrentLineCell current_line_;
    // Made once per engine for the script runs: the key "matches" and the
    // prototype of ordinary objects.
    js_runtime::Persistent<v8::String> matches_key_;
    js_runtime::Persistent<v8::Value> object_prototype_;
    std::vector<std::string> startup_warnings_;
    bool exhausted_by_modules_ = false;
    std::unique_ptr<js_runtime::Runtime> runtime_;
};

}  // namespace tavrin_core::session::runtime::script_engine
