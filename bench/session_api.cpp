// The session API, each figure against a baseline of the same run:
// - a runtime with `tavrin_ops` that runs the session API script, against the
//   same runtime without it (what every engine, and every reload, pays);
// - `line.highlight(text, { fg })` from a script (search, UTF-8 offsets, colour
//   object, op call), against a bare call of the cheapest op (`op_tavrin_gag`),
//   1,000 calls per iteration in both.
#include <benchmark/benchmark.h>

#include <memory>

#include "test_support/src/ops_runtime.h"

using namespace tavrin_core::session;
using namespace tavrin_core::session::runtime;
using namespace tavrin_core::session::runtime::script_engine;

namespace {

struct Engine : tavrin_test::OpsRuntime {
    explicit Engine(bool with_api) : OpsRuntime(SessionId{1}) {
        if (start(with_api)) rt.reset();
    }
};

void create(benchmark::State& state, bool with_api) {
    for (auto _ : state) {
        Engine engine(with_api);
        if (!engine.rt) state.SkipWithError("runtime failed");
    }
}
void BM_RuntimeWithOps(benchmark::State& state) {
    create(state, false);
}
void BM_RuntimeWithOpsAndSessionApi(benchmark::State& state) {
    create(state, true);
}
BENCHMARK(BM_RuntimeWithOps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RuntimeWithOpsAndSessionApi)->Unit(benchmark::kMillisecond);

void run_loop(benchmark::State& state, const char* body) {
    Engine engine(true);
    // As during a trigger's run for the line: edits are taken.
    engine.rt->op_state().get<script_engine::ops::LineEditing>().open = true;
    *engine.current = styled_line::StyledLine(
        "You have HP: 42/97, SP: 13/40 and the caf\xC3\xA9 is open; the dragon looks at you.", {});
    js_runtime::Scope scope(*engine.rt);
    auto script = engine.rt->compile_script(std::string("for (let i = 0; i < 1000; i++) { ") + body + " }");
    if (!script) {
        state.SkipWithError("compile failed");
        return;
    }
    for (auto _ : state) {
        if (!engine.rt->run_script(*script)) state.SkipWithError("script failed");
        engine.pending->clear();
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}
void BM_BareOpCall(benchmark::State& state) {
    run_loop(state, "core.ops.op_tavrin_gag();");
}
void BM_LineHighlightByText(benchmark::State& state) {
    run_loop(state, "line.highlight('dragon', { fg: 'red' });");
}
BENCHMARK(BM_BareOpCall)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LineHighlightByText)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
