// The session's script engine, each figure against a baseline of the same run:
// - building a ScriptEngine without user modules (its three extensions, the
//   session API script, the module-folder scan), against creating a bare
//   runtime with the same three extensions;
// - run_script of a one-line compiled script with a three-pair MatchList (the
//   matches object, the global "matches", the run, the result check), against
//   Function::Call of an equivalent function in the same isolate, given a
//   ready argument, and given one made per call from the MatchList. The _Logged
//   variant lets the info line through to a sink that drops it, as a session
//   does with its default log level.
#include <benchmark/benchmark.h>
#include <tuple>

#include <spdlog/sinks/null_sink.h>

#include <memory>
#include <optional>

#include <asio.hpp>

#include "core/src/session/runtime/script_engine.h"
#include "core/src/session/runtime/script_engine/mapper/extension.h"
#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "core/src/session/runtime/trigger/manager.h"
#include "jsx_widgets/src/extension.h"
#include "platform/logging/src/logging.h"
#include "test_support/src/temp_home.h"

using namespace tavrin_core::session;
using namespace tavrin_core::session::runtime;
using namespace tavrin_core::session::runtime::script_engine;

namespace {

struct Session {
    tavrin_test::TempHome home;
    std::shared_ptr<asio::io_context> io = std::make_shared<asio::io_context>();
    std::pair<ActionSender, ActionReceiver> actions = action_queue();
    std::pair<EventSender, EventReceiver> events = event_channel();
    PendingLineOperations pending = std::make_shared<line_operation::PendingOperations>();
    LineCount line_count = std::make_shared<std::size_t>(0);

    std::unique_ptr<ScriptEngine> engine() {
        return std::make_unique<ScriptEngine>(SessionId{1}, tavrin_core::make_shared_string("server"),
                                              jsx_widgets::widget::JsxRoot(), std::nullopt, actions.first, events.first,
                                              pending, line_count, io);
    }
};

void BM_BuildScriptEngine(benchmark::State& state) {
    Session session;
    for (auto _ : state) benchmark::DoNotOptimize(session.engine());
}
BENCHMARK(BM_BuildScriptEngine)->Unit(benchmark::kMillisecond);

void BM_BaselineBareRuntimeSameExtensions(benchmark::State& state) {
    Session session;
    for (auto _ : state) {
        js_runtime::RuntimeOptions options;
        options.extensions.push_back(ops::tavrin_ops_extension(ops::OpsState{
            .session_id = SessionId{1},
            .function_table = std::make_shared<FunctionTable>(),
            .script_action_tx = session.actions.first,
            .pending_line_operations = session.pending,
            .current_line = std::make_shared<std::optional<styled_line::StyledLine>>(),
            .line_count = session.line_count,
        }));
        options.extensions.push_back(mapper::tavrin_mapper_extension(std::nullopt));
        options.extensions.push_back(jsx_widgets::extension::extension(jsx_widgets::widget::JsxRoot()));
        options.executor = session.io;
        benchmark::DoNotOptimize(js_runtime::Runtime::create(std::move(options)));
    }
}
BENCHMARK(BM_BaselineBareRuntimeSameExtensions)->Unit(benchmark::kMillisecond);

const MatchList& three_pairs() {
    static const MatchList list = std::make_shared<const std::vector<std::pair<std::string, std::string>>>(
        std::vector<std::pair<std::string, std::string>>{
            {"$0", "The goblin drops 12 gold coins."}, {"$1", "12"}, {"what", "gold"}});
    return list;
}

void run_script_loop(benchmark::State& state) {
    Session session;
    auto engine = session.engine();
    std::size_t id = *engine->add_script("matches.$1.length + matches.what.length");
    for (auto _ : state) benchmark::DoNotOptimize(engine->run_script(id, three_pairs()));
}

void BM_RunScript(benchmark::State& state) {
    run_script_loop(state);
}
BENCHMARK(BM_RunScript);

void BM_RunScript_Logged(benchmark::State& state) {
    static bool installed = platform::logging::install_sink(std::make_shared<spdlog::sinks::null_sink_mt>());
    (void)installed;
    platform::logging::Level before = platform::logging::max_level();
    platform::logging::set_max_level(platform::logging::Level::Info);
    run_script_loop(state);
    platform::logging::set_max_level(before);
}
BENCHMARK(BM_RunScript_Logged);

void BM_BaselineFunctionCall(benchmark::State& state) {
    Session session;
    auto engine = session.engine();
    js_runtime::Runtime& runtime = engine->runtime();
    js_runtime::Scope outer(runtime);
    v8::Isolate* isolate = outer.isolate();
    auto made = runtime.evaluate("f.js", "(function (m) { return m.$1.length + m.what.length; })");
    v8::Global<v8::Function> function(isolate, (*made).As<v8::Function>());
    v8::Local<v8::Object> object = v8::Object::New(isolate);
    for (const auto& [key, value] : *three_pairs())
        std::ignore = object->CreateDataProperty(outer.context(), js_runtime::make_string(isolate, key),
                                                 js_runtime::make_string(isolate, value));
    v8::Global<v8::Object> argument(isolate, object);
    for (auto _ : state) {
        v8::HandleScope scope(isolate);
        v8::Local<v8::Value> args[] = {argument.Get(isolate)};
        benchmark::DoNotOptimize(
            function.Get(isolate)->Call(outer.context(), v8::Undefined(isolate), 1, args).ToLocalChecked());
    }
}
BENCHMARK(BM_BaselineFunctionCall);

// The same call with its argument made per call from the MatchList, the plain
// way (an object and one CreateDataProperty per pair), as a call of a stored
// function must do it.
void BM_BaselineFunctionCallWithMatches(benchmark::State& state) {
    Session session;
    auto engine = session.engine();
    js_runtime::Runtime& runtime = engine->runtime();
    js_runtime::Scope outer(runtime);
    v8::Isolate* isolate = outer.isolate();
    v8::Local<v8::Context> context = outer.context();
    auto made = runtime.evaluate("f.js", "(function (m) { return m.$1.length + m.what.length; })");
    v8::Global<v8::Function> function(isolate, (*made).As<v8::Function>());
    for (auto _ : state) {
        v8::HandleScope scope(isolate);
        v8::Local<v8::Object> object = v8::Object::New(isolate);
        for (const auto& [key, value] : *three_pairs())
            std::ignore = object->CreateDataProperty(context, js_runtime::make_string(isolate, key),
                                                     js_runtime::make_string(isolate, value));
        v8::Local<v8::Value> args[] = {object};
        benchmark::DoNotOptimize(
            function.Get(isolate)->Call(context, v8::Undefined(isolate), 1, args).ToLocalChecked());
    }
}
BENCHMARK(BM_BaselineFunctionCallWithMatches);

}  // namespace

BENCHMARK_MAIN();
