// Runs of compiled scripts and calls of stored script functions.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "core/src/session/runtime/script_engine.h"
#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime::script_engine {

namespace {

using Clock = std::chrono::steady_clock;

// Keys repeat from run to run ("$0", "$1", group names): internalized, they are
// found in V8's string table instead of being made anew.
v8::Local<v8::String> key_string(v8::Isolate* isolate, const std::string& key) {
    v8::Local<v8::String> out;
    if (!v8::String::NewFromUtf8(isolate, key.data(), v8::NewStringType::kInternalized, static_cast<int>(key.size()))
             .ToLocal(&out))
        return v8::String::Empty(isolate);
    return out;
}

v8::Local<v8::String> value_string(v8::Isolate* isolate, const std::string& value) {
    v8::Local<v8::String> out;
    if (!v8::String::NewFromUtf8(isolate, value.data(), v8::NewStringType::kNormal, static_cast<int>(value.size()))
             .ToLocal(&out))
        return v8::String::Empty(isolate);
    return out;
}

// The clock is read only when the run's info line will be written.
std::optional<Clock::time_point> run_start() {
    if (!platform::logging::enabled(platform::logging::Level::Info)) return std::nullopt;
    return Clock::now();
}

void log_run_time(std::string_view owner, std::optional<Clock::time_point> start) {
    if (!start) return;
    TLOG_INFO(kLogTarget, "Script execution of {} took {}", owner, format_duration(Clock::now() - *start));
}

// An exception or a stop, named after the script's owner, for the session and the log.
ActionResult::Echo named_error(std::string_view owner, std::string_view text) {
    std::string named = fmt::format("Error in {}: {}", owner, text);
    TLOG_WARN(kLogTarget, "{}", named);
    return ActionResult::Echo{std::move(named)};
}

}  // namespace

std::string format_duration(std::chrono::nanoseconds elapsed) {
    uint64_t nanos = elapsed.count() < 0 ? 0 : static_cast<uint64_t>(elapsed.count());
    struct Unit {
        uint64_t nanos;
        int digits;
        const char* symbol;
    };
    static constexpr Unit kUnits[] = {{1'000'000'000, 9, "s"}, {1'000'000, 6, "ms"}, {1'000, 3, "µs"}};
    for (const Unit& unit : kUnits) {
        if (nanos < unit.nanos) continue;
        std::string text = std::to_string(nanos / unit.nanos);
        std::string fraction = fmt::format("{:0{}}", nanos % unit.nanos, unit.digits);
        while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
        if (!fraction.empty()) text += "." + fraction;
        return text + unit.symbol;
    }
    return std::to_string(nanos) + "ns";
}

// A new ordinary object with one data property per capture pair, in list order
// (a later pair with the same key replaces the earlier value). Made in one step.
v8::Local<v8::Object> ScriptEngine::matches_object(v8::Isolate* isolate, const MatchList& matches) {
    v8::Local<v8::Value> prototype = object_prototype_.get(isolate);
    std::size_t count = matches ? matches->size() : 0;
    if (count <= kInlinePairs) {
        v8::Local<v8::Name> names[kInlinePairs];
        v8::Local<v8::Value> values[kInlinePairs];
        for (std::size_t i = 0; i < count; ++i) {
            names[i] = key_string(isolate, (*matches)[i].first);
            values[i] = value_string(isolate, (*matches)[i].second);
        }
        return v8::Object::New(isolate, prototype, names, values, count);
    }
    std::vector<v8::Local<v8::Name>> names(count);
    std::vector<v8::Local<v8::Value>> values(count);
    for (std::size_t i = 0; i < count; ++i) {
        names[i] = key_string(isolate, (*matches)[i].first);
        values[i] = value_string(isolate, (*matches)[i].second);
    }
    return v8::Object::New(isolate, prototype, names.data(), values.data(), count);
}

class ScriptEngine::LineEditScope {
public:
    LineEditScope(ScriptEngine& engine, LineEdits edits)
        : open_(engine.runtime_->op_state().get<ops::LineEditing>().open) {
        open_ = edits == LineEdits::Taken && engine.current_line_->has_value();
    }
    ~LineEditScope() { open_ = false; }
    LineEditScope(const LineEditScope&) = delete;
    LineEditScope& operator=(const LineEditScope&) = delete;

private:
    bool& open_;
};

ScriptRun ScriptEngine::finish_run(const js_runtime::Result<v8::Local<v8::Value>>& result, v8::Isolate* isolate,
                                   std::string_view owner) {
    if (!result) return {named_error(owner, result.error().message()), std::nullopt};
    if (!(*result)->IsString()) return {};
    return {ActionResult::Continue{}, make_shared_string(js_runtime::utf8(isolate, result->As<v8::String>()))};
}

Result<ScriptRun> ScriptEngine::run_script(std::size_t script_id, const MatchList& matches, LineEdits edits,
                                           std::string_view owner) {
    std::optional<Clock::time_point> start = run_start();
    if (script_id >= scripts_.size()) return make_error(fmt::format("Script {} not found", script_id));
    // One run of script code, setting "matches" included (a setter of the script's own may run).
    js_runtime::ScriptRun bounded(*runtime_);
    if (bounded.refused()) return ScriptRun{};  // said when refusing began
    LineEditScope line_edits(*this, edits);
    ScriptRun result;
    {
        js_runtime::Scope scope(*runtime_);
        v8::Isolate* isolate = scope.isolate();
        v8::Local<v8::Context> context = scope.context();
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::Object> object = matches_object(isolate, matches);
        if (context->Global()->Set(context, matches_key_.get(isolate), object).IsNothing()) {
            // A setter of the script's own on "matches" threw.
            std::string text = "Could not set matches";
            try {
                if (try_catch.HasCaught()) text = js_runtime::to_string(isolate, context, try_catch.Exception());
            } catch (const js_runtime::ExceptionPending&) {}
            result.outcome = named_error(owner, text);
        } else {
            result = finish_run(runtime_->run_script(scripts_[script_id]), isolate, owner);
        }
    }
    log_run_time(owner, start);
    return result;
}

Result<ScriptRun> ScriptEngine::call_javascript_function(std::size_t function_id, const MatchList& matches,
                                                         LineEdits edits, std::string_view owner) {
    std::optional<Clock::time_point> start = run_start();
    if (function_id >= function_table_->size()) return make_error(fmt::format("Function {} not found", function_id));
    js_runtime::ScriptRun bounded(*runtime_);
    if (bounded.refused()) return ScriptRun{};  // said when refusing began
    LineEditScope line_edits(*this, edits);
    ScriptRun result;
    {
        js_runtime::Scope scope(*runtime_);
        v8::Isolate* isolate = scope.isolate();
        // A local handle of its own: the function may register further functions
        // while it runs, which grows (and may move) the table.
        v8::Local<v8::Function> function = (*function_table_)[function_id].get(isolate);
        v8::Local<v8::Value> args[] = {matches_object(isolate, matches)};
        result = finish_run(runtime_->call(function, args), isolate, owner);
    }
    log_run_time(owner, start);
    return result;
}

}  // namespace tavrin_core::session::runtime::script_engine
