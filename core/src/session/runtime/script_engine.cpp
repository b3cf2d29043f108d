/*
 * Builds a session's script engine and keeps what its scripts share with the rest of the session.
 * The constructor does most of the work, in a fixed order: extensions and limits, the runtime, the
 * cached V8 handles, the session API script, then the user's modules. Failures up to the session
 * API throw, while module failures become startup warnings. Afterwards scripts are compiled into a
 * list and known by their index, and the current line and capture flag are passed to them through
 * state shared with the runtime's ops.
 */
#include "core/src/session/runtime/script_engine.h"

#include <utility>

#include <fmt/format.h>
#include <asio.hpp>

#include "core/src/home.h"
#include "core/src/session/runtime/script_engine/mapper/extension.h"
#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "core/src/session/runtime/script_engine/session_api.h"
#include "jsx_widgets/src/extension.h"
#include "platform/js_runtime/src/transpiler.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime::script_engine {

ScriptEngine::ScriptEngine(SessionId session_id, SharedString server_name, jsx_widgets::widget::JsxRoot jsx_root,
                           std::optional<tavrin_map::mapper::Mapper> mapper, ActionSender script_action_tx,
                           EventSender event_tx, PendingLineOperations pending_line_operations,
                           WeakLineCount line_count, std::shared_ptr<asio::io_context> executor,
                           js_runtime::ScriptLimits limits, std::shared_ptr<js_runtime::ScriptInterrupt> interrupt)
    : function_table_(std::make_shared<FunctionTable>()),
      script_action_tx_(std::move(script_action_tx)),
      mapper_(std::move(mapper)),
      event_tx_(std::move(event_tx)),
      current_line_(std::make_shared<std::optional<styled_line::StyledLine>>()) {
    auto home = get_tavrin_home();
    if (!home) throw ScriptEngineError(home.error().detailed());
    std::filesystem::path server_dir = *home / *server_name;

    js_runtime::RuntimeOptions options;
    // Copies come from the members because the constructor's parameters were already moved from.
    // The ops hold the same table and line cell as the engine, so later changes reach them without
    // another call.
    options.extensions.push_back(ops::tavrin_ops_extension(ops::OpsState{
        .session_id = session_id,
        .function_table = function_table_,
        .script_action_tx = script_action_tx_,
        .pending_line_operations = std::move(pending_line_operations),
        .current_line = current_line_,
        .line_count = std::move(line_count),
    }));
    options.extensions.push_back(mapper::tavrin_mapper_extension(mapper_));
    options.extensions.push_back(jsx_widgets::extension::extension(std::move(jsx_root)));
    options.module_schemes = {"tavrin"};
    options.web_storage_dir = server_dir / "localstorage";
    options.executor = std::move(executor);
    options.limits = limits;
    options.interrupt = std::move(interrupt);

    auto runtime = js_runtime::Runtime::create(std::move(options));
    if (!runtime) throw ScriptEngineError("Failed to create JS runtime: " + runtime.error().detailed());
    runtime_ = std::move(*runtime);

    {
        // V8 handles need an open scope, and local ones end with it, so what later runs need is
        // persisted here.
        js_runtime::Scope scope(*runtime_);
        v8::Isolate* isolate = scope.isolate();
        matches_key_ =
            runtime_->persist(v8::String::NewFromUtf8Literal(isolate, "matches", v8::NewStringType::kInternalized));
        // Read from a fresh object before the session API or any module has run, so no script has
        // had a chance to change it.
        object_prototype_ = runtime_->persist(v8::Object::New(isolate)->GetPrototype());
    }

    // Runs before the modules, which may use the API at their top level.
    if (auto api = runtime_->execute_script(kSessionApiScriptName, session_api_script()); !api)
        throw ScriptEngineError(api.error().detailed());

    if (auto loaded = load_modules(*runtime_, *server_name, startup_warnings_); !loaded) {
        TLOG_WARN(kLogTarget, "Failed to load modules: {}", loaded.error().detailed());
        startup_warnings_.push_back("Failed to load modules\n" + loaded.error().with_causes_below());
    }
    // With a stop message "M", a warning "x failed\nM" is erased and "x failed\nN" stays, then "M"
    // is added once.
    if (auto stopped = runtime_->take_bound_stop()) {
        // A module stopped at a bound fails with the stop itself: its own
        // notice says so, once.
        std::erase_if(startup_warnings_,
                      [&](const std::string& warning) { return warning.ends_with("\n" + stopped->message()); });
        startup_warnings_.push_back(stopped->message());
    }
    // Checked before any trigger or alias script runs, so a full heap found here is put down to
    // loading.
    if (runtime_->exhausted()) {
        exhausted_by_modules_ = true;
        startup_warnings_.emplace_back(kScriptsOffAfterFullHeap);
    }
}

ScriptEngine::~ScriptEngine() {
    TLOG_INFO(kLogTarget, "Dropping script engine");
    // Reset by hand so that the runtime ends while every other member still exists.
    runtime_.reset();
}

Result<std::size_t> ScriptEngine::add_script(std::string_view text, std::string_view owner) {
    auto compiled = runtime_->compile_script(text, owner);
    if (!compiled) {
        // The owner is named by the caller's context: here only where in the script.
        const js_runtime::Error& error = compiled.error();
        if (const auto& where = error.location())
            return make_error(fmt::format("Failed to compile script: line {}, column {}: {}", where->line,
                                          where->column, error.chain().back()));
        return make_error("Failed to compile script: " + error.message());
    }
    // Ids are positions, so entries must not be removed or reordered: with two scripts stored, the
    // next gets id 2.
    scripts_.push_back(std::move(*compiled));
    return scripts_.size() - 1;
}

Result<std::size_t> ScriptEngine::add_definition_script(std::string_view text, models::ScriptLang language,
                                                        std::string_view owner) {
    // A failed conversion returns its own error unchanged, and nothing is compiled or stored.
    auto javascript = definition_javascript(text, language);
    if (!javascript) return std::unexpected(std::move(javascript.error()));
    return add_script(*javascript, owner);
}

// Writes into the shared cell instead of replacing the pointer, or the ops would keep seeing the
// old line. An empty value means no line is current.
void ScriptEngine::set_current_line(std::optional<styled_line::StyledLine> line) {
    *current_line_ = std::move(line);
}

void ScriptEngine::set_is_captured(bool captured) {
    // The flag lives only in the runtime's op state, so the engine has no copy to keep in step.
    runtime_->op_state().get<ops::Capture>().value = captured;
}

bool ScriptEngine::get_is_captured() const {
    return runtime_->op_state().get<ops::Capture>().value;
}

TickInterval ScriptEngine::tick_interval() const {
    return TickInterval(runtime_->executor().get_executor(), kTickPeriod);
}

}  // namespace tavrin_core::session::runtime::script_engine
