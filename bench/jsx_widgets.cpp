// Script-built widgets: what a script's update costs on the session thread (copy the
// map, publish, signal) and what a pane's redraw costs on the UI thread (load the
// snapshot, call every view function). Each is paired with a baseline measured in the
// same run: a plain map assignment under a mutex, and building the same element tree
// directly.
#include <benchmark/benchmark.h>

#include <mutex>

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

std::string name(int i) { return "widget" + std::to_string(i); }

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

}  // namespace

BENCHMARK_MAIN();
