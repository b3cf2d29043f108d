// The JavaScript runtime host, each figure against a baseline of the same run:
// - creating a runtime with three small extensions and running a 10 KB classic
//   script, against a bare Isolate::New + Context::New + the same script;
// - a sync op call from script (u32 in, null out), against a call of an empty
//   script function, both in the same script loop (the empty function is
//   called through a call site that sees four functions, so the optimiser
//   cannot inline it away; BM_EmptyFunctionCallInlined shows the inlined case);
// - an idle runtime with a 1 s interval driven for 5 s by run_event_loop: CPU
//   time against wall time (counter cpu_percent);
// - ten runtimes each loading one .tsx module, against ten loading the same
//   module already in JavaScript (counter transpiler_loads).
#include <benchmark/benchmark.h>

#include <time.h>

#include "platform/js_runtime/src/platform.h"
#include "platform/js_runtime/src/runtime.h"
#include "platform/js_runtime/src/transpiler.h"

using namespace js_runtime;

namespace {

const std::string& ten_kb_script() {
    static const std::string text = [] {
        std::string out = "var total = 0;\n";
        for (int i = 0; out.size() < 10 * 1024; ++i) {
            out += "function step" + std::to_string(i) + "(x) { var s = 'line " + std::to_string(i) +
                   "'; return x + s.length * " + std::to_string(i % 7) + "; }\n";
            out += "total = step" + std::to_string(i) + "(total);\n";
        }
        return out;
    }();
    return text;
}

std::vector<Extension> three_extensions() {
    std::vector<Extension> out;
    for (const char* name : {"alpha", "beta", "gamma"}) {
        Extension ext{.name = name};
        for (int i = 0; i < 8; ++i) {
            ext.ops.push_back(OpDecl::sync_op(std::string("op_") + name + "_" + std::to_string(i),
                                              [](OpCall& call) { call.set_return(call.u32(0)); }));
        }
        ext.init = [](OpState& state) { state.put(std::string("state")); };
        out.push_back(std::move(ext));
    }
    return out;
}

void BM_BareIsolateAndScript(benchmark::State& state) {
    initialize();
    std::unique_ptr<v8::ArrayBuffer::Allocator> allocator(v8::ArrayBuffer::Allocator::NewDefaultAllocator());
    for (auto _ : state) {
        v8::Isolate::CreateParams params;
        params.array_buffer_allocator = allocator.get();
        v8::Isolate* isolate = v8::Isolate::New(params);
        {
            v8::Isolate::Scope isolate_scope(isolate);
            v8::HandleScope handle_scope(isolate);
            v8::Local<v8::Context> context = v8::Context::New(isolate);
            v8::Context::Scope context_scope(context);
            auto script = v8::Script::Compile(context, make_string(isolate, ten_kb_script())).ToLocalChecked();
            benchmark::DoNotOptimize(script->Run(context).ToLocalChecked());
        }
        isolate->Dispose();
    }
}
BENCHMARK(BM_BareIsolateAndScript)->Unit(benchmark::kMillisecond);

void BM_RuntimeWithExtensionsAndScript(benchmark::State& state) {
    for (auto _ : state) {
        RuntimeOptions options;
        options.extensions = three_extensions();
        auto runtime = Runtime::create(std::move(options));
        if (!runtime || !(*runtime)->execute_script("bench.js", ten_kb_script())) state.SkipWithError("failed");
    }
}
BENCHMARK(BM_RuntimeWithExtensionsAndScript)->Unit(benchmark::kMillisecond);

constexpr int kCalls = 1'000'000;

// Runs `loop` (a script calling `f(i)` kCalls times) with f bound as `setup` says.
void run_call_loop(benchmark::State& state, const char* setup) {
    RuntimeOptions options;
    Extension ext{.name = "bench"};
    ext.ops.push_back(OpDecl::sync_op("op_take_u32", [](OpCall& call) { benchmark::DoNotOptimize(call.u32(0)); }));
    options.extensions.push_back(std::move(ext));
    auto runtime = Runtime::create(std::move(options));
    if (!runtime) return state.SkipWithError("no runtime");
    Runtime& rt = **runtime;
    (void)rt.execute_script("setup.js", setup);
    auto loop = rt.compile_script("for (let i = 0; i < " + std::to_string(kCalls) + "; i++) fs[i & 3](i);");
    if (!loop) return state.SkipWithError("no loop");
    Scope scope(rt);
    (void)rt.run_script(*loop);  // warm up and optimise
    for (auto _ : state) benchmark::DoNotOptimize(rt.run_script(*loop));
    state.SetItemsProcessed(state.iterations() * kCalls);
}

void BM_EmptyFunctionCall(benchmark::State& state) {
    run_call_loop(state, "var fs = [function (x) {}, function (x) {}, function (x) {}, function (x) {}];");
}
BENCHMARK(BM_EmptyFunctionCall)->Unit(benchmark::kMillisecond);

// For reference: one empty function at the call site, which the optimiser inlines.
void BM_EmptyFunctionCallInlined(benchmark::State& state) {
    run_call_loop(state, "var f = function (x) {}; var fs = [f, f, f, f];");
}
BENCHMARK(BM_EmptyFunctionCallInlined)->Unit(benchmark::kMillisecond);

void BM_SyncOpCall(benchmark::State& state) {
    run_call_loop(state, "var op = core.ops.op_take_u32; var fs = [op, op, op, op];");
}
BENCHMARK(BM_SyncOpCall)->Unit(benchmark::kMillisecond);

double thread_cpu_seconds() {
    timespec ts;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec + ts.tv_nsec / 1e9;
}

void BM_IdleRuntimeWithInterval(benchmark::State& state) {
    for (auto _ : state) {
        auto runtime = Runtime::create({});
        if (!runtime) return state.SkipWithError("no runtime");
        Runtime& rt = **runtime;
        (void)rt.execute_script("idle.js", "globalThis.ticks = 0; setInterval(() => ticks++, 1000);");
        auto wall_start = std::chrono::steady_clock::now();
        double cpu_start = thread_cpu_seconds();
        auto finished = rt.run_event_loop({}, wall_start + std::chrono::seconds(5));
        double cpu = thread_cpu_seconds() - cpu_start;
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall_start).count();
        if (!finished) state.SkipWithError("loop failed");
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
        state.counters["cpu_ms"] = cpu * 1000.0;
    }
}
BENCHMARK(BM_IdleRuntimeWithInterval)->Unit(benchmark::kSecond)->Iterations(1);

constexpr const char* kView = "const n = 1;\nexport default function View() { return n; }\n";
constexpr const char* kViewTsx =
    "const n: number = 1;\nexport default function View(): unknown { return <b>{n}</b>; }\n";

void load_ten(benchmark::State& state, const char* url, const char* source) {
    for (auto _ : state) {
        for (int i = 0; i < 10; ++i) {
            auto runtime = Runtime::create({});
            if (!runtime || !(*runtime)->load_main_module(url, source)) return state.SkipWithError("load failed");
        }
    }
    state.counters["transpiler_loads"] = static_cast<double>(transpiler_load_count());
}

void BM_TenRuntimesLoadJs(benchmark::State& state) {
    load_ten(state, "file:///bench/view.js", kView);
}
BENCHMARK(BM_TenRuntimesLoadJs)->Unit(benchmark::kMillisecond);

void BM_TenRuntimesLoadTsx(benchmark::State& state) {
    load_ten(state, "file:///bench/view.tsx", kViewTsx);
}
BENCHMARK(BM_TenRuntimesLoadTsx)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
