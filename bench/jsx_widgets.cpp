// Script-built widgets, each figure against a baseline of the same run:
// - a script's update on the session thread (copy the map, publish, signal),
//   against a plain map assignment under a mutex;
// - a pane's redraw on the UI thread (load the snapshot, call every view
//   function), against building the same element trees directly;
// - a script that builds a status widget (a column of a label and a progress bar)
//   with React.createElement and sets it, against the same script building plain
//   JavaScript objects of the same shape.
#include <benchmark/benchmark.h>

#include <mutex>

#include "jsx_widgets/src/extension.h"
#include "jsx_widgets/src/widget.h"

using namespace jsx_widgets::widget;

namespace {

ViewFn status_widget(int i) {
    std::vector<ViewFn> children;
    children.push_back(ViewFn::label("HP: " + std::to_string(i), Rgba{1, 0, 0, 0.5f}));
    children.push_back(ViewFn::progress_bar(progress_range(0, 100, float(i % 100))));
    return ViewFn::container(Direction::Column, std::move(children), Sizing{200, std::nullopt, 4, std::nullopt});
}

Element status_element(int i) {
    Container column{Direction::Column, Sizing{200, std::nullopt, 4, std::nullopt}, {}};
    column.children.push_back(Element{Label{"HP: " + std::to_string(i), Rgba{1, 0, 0, 0.5f}}});
    column.children.push_back(Element{progress_range(0, 100, float(i % 100))});
    return Element{std::move(column)};
}

std::string name(int i) {
    return "widget" + std::to_string(i);
}

void BM_JsxRootInsert(benchmark::State& state) {
    JsxRoot root;
    auto stream = root.subscription(1).start();  // a pane is listening
    for (int i = 0; i < state.range(0); ++i) root.insert(name(i), status_widget(i));
    ViewFn bar = status_widget(7);
    for (auto _ : state) root.insert(name(0), bar);
}
BENCHMARK(BM_JsxRootInsert)->Arg(4)->Arg(32);

void BM_BaselineMutexMapAssign(benchmark::State& state) {
    std::mutex mutex;
    std::map<std::string, ViewFn, std::less<>> widgets;
    for (int i = 0; i < state.range(0); ++i) widgets.insert_or_assign(name(i), status_widget(i));
    ViewFn bar = status_widget(7);
    for (auto _ : state) {
        std::lock_guard lock(mutex);
        widgets.insert_or_assign(name(0), bar);
    }
}
BENCHMARK(BM_BaselineMutexMapAssign)->Arg(4)->Arg(32);

void BM_RedrawFromSnapshot(benchmark::State& state) {
    JsxRoot root;
    for (int i = 0; i < state.range(0); ++i) root.insert(name(i), status_widget(i));
    for (auto _ : state) {
        auto snapshot = root.snapshot();
        for (const auto& [n, view] : snapshot->widgets) benchmark::DoNotOptimize(view());
    }
}
BENCHMARK(BM_RedrawFromSnapshot)->Arg(4)->Arg(32);

void BM_BaselineBuildElements(benchmark::State& state) {
    for (auto _ : state) {
        for (int i = 0; i < state.range(0); ++i) benchmark::DoNotOptimize(status_element(i));
    }
}
BENCHMARK(BM_BaselineBuildElements)->Arg(4)->Arg(32);

// 100 updates of a status widget per iteration, from a compiled script.
void run_script_loop(benchmark::State& state, const char* setup, const char* body) {
    JsxRoot root;
    js_runtime::RuntimeOptions options;
    options.extensions.push_back(jsx_widgets::extension::extension(root));
    auto runtime = js_runtime::Runtime::create(std::move(options));
    if (!runtime) {
        state.SkipWithError(runtime.error().message().c_str());
        return;
    }
    auto& rt = **runtime;
    if (!rt.execute_script("setup.js", setup)) {
        state.SkipWithError("setup failed");
        return;
    }
    auto script = rt.compile_script(std::string("for (let i = 0; i < 100; ++i) {") + body + "}", "loop.js");
    if (!script) {
        state.SkipWithError(script.error().message().c_str());
        return;
    }
    for (auto _ : state) {
        js_runtime::Scope scope(rt);
        if (!rt.run_script(*script)) state.SkipWithError("script failed");
    }
    state.SetItemsProcessed(state.iterations() * 100);
}

void BM_ScriptSetsStatusWidget(benchmark::State& state) {
    run_script_loop(state, "var { Column, Label, ProgressBar } = Jsx; var h = React.createElement;",
                    "Jsx.setWidget('status', h(Column, { width: 200, spacing: 4 },"
                    " h(Label, { color: '#ff000080' }, 'HP: ', i), h(ProgressBar, { value: i })));");
}
BENCHMARK(BM_ScriptSetsStatusWidget);

void BM_BaselineScriptBuildsPlainObjects(benchmark::State& state) {
    run_script_loop(state,
                    "var widgets = {}; function h(type, props, ...children) {"
                    " return { type, props: props || {}, children: children.flat(32).filter((c) => c) }; }",
                    "widgets['status'] = h('column', { width: 200, spacing: 4 },"
                    " h('label', { color: '#ff000080' }, 'HP: ', i), h('bar', { value: i }));");
}
BENCHMARK(BM_BaselineScriptBuildsPlainObjects);

}  // namespace

BENCHMARK_MAIN();
