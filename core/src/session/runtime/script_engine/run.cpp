// Runs of compiled scripts and calls of stored script functions.

#include <chrono>
#include <cstdint>
#include <string>

#include <fmt/format.h>

#include "core/src/session/runtime/script_engine.h"
#include "core/src/session/runtime/trigger/manager.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::runtime::script_engine {

namespace {

using Clock = std::chrono::steady_clock;

// One data property per capture pair, in list order.
v8::Local<v8::Object> matches_object(v8::Isolate* isolate, v8::Local<v8::Context> context, const MatchList& matches) {
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    if (!matches) return object;
    for (const auto& [key, value] : *matches)
        (void)object->CreateDataProperty(context, js_runtime::make_string(isolate, key),
                                         js_runtime::make_string(isolate, value));
    return object;
}

void log_run_time(const MatchList& matches, Clock::time_point start) {
    TLOG_INFO(kLogTarget, "Script execution on {} took {}",
              matches && !matches->empty() ? matches->front().second : std::string("unknown"),
              format_duration(Clock::now() - start));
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

Result<ActionResult> ScriptEngine::finish_run(trigger::Manager& manager,
                                              const js_runtime::Result<v8::Local<v8::Value>>& result,
                                              v8::Isolate* isolate, uint32_t depth) {
    if (!result) return ActionResult::Echo{result.error().message()};
    if (!(*result)->IsString()) return ActionResult::Continue{};
    std::string command = js_runtime::utf8(isolate, result->As<v8::String>());
    if (auto sent = manager.process_nested_outgoing_line(make_shared_string(std::move(command)), depth + 1); !sent)
        return std::unexpected(std::move(sent.error()));
    return ActionResult::Continue{};
}

Result<ActionResult> ScriptEngine::run_script(trigger::Manager& manager, std::size_t script_id,
                                              const MatchList& matches, uint32_t depth) {
    Clock::time_point start = Clock::now();
    if (script_id >= scripts_.size()) return make_error(fmt::format("Script {} not found", script_id));
    Result<ActionResult> result = ActionResult::Continue{};
    {
        js_runtime::Scope scope(*runtime_);
        v8::Isolate* isolate = scope.isolate();
        v8::Local<v8::Context> context = scope.context();
        v8::TryCatch try_catch(isolate);
        v8::Local<v8::Object> object = matches_object(isolate, context, matches);
        if (context->Global()->Set(context, js_runtime::make_string(isolate, "matches"), object).IsNothing()) {
            // A setter of the script's own on "matches" threw.
            std::string text = try_catch.HasCaught()
                                   ? js_runtime::to_string(isolate, context, try_catch.Exception())
                                   : std::string("Could not set matches");
            result = ActionResult::Echo{std::move(text)};
        } else {
            result = finish_run(manager, runtime_->run_script(scripts_[script_id]), isolate, depth);
        }
    }
    if (!result) return result;
    log_run_time(matches, start);
    return result;
}

Result<ActionResult> ScriptEngine::call_javascript_function(trigger::Manager& manager, std::size_t function_id,
                                                            const MatchList& matches, uint32_t depth) {
    Clock::time_point start = Clock::now();
    if (function_id >= function_table_->size()) return make_error(fmt::format("Function {} not found", function_id));
    Result<ActionResult> result = ActionResult::Continue{};
    {
        js_runtime::Scope scope(*runtime_);
        v8::Isolate* isolate = scope.isolate();
        // A local handle of its own: the function may register further functions
        // while it runs, which grows (and may move) the table.
        v8::Local<v8::Function> function = (*function_table_)[function_id].get(isolate);
        v8::Local<v8::Value> args[] = {matches_object(isolate, scope.context(), matches)};
        result = finish_run(manager, runtime_->call(function, args), isolate, depth);
    }
    if (!result) return result;
    log_run_time(matches, start);
    return result;
}

}  // namespace tavrin_core::session::runtime::script_engine
