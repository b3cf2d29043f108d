// The automation editor on a large set (offscreen platform, real paint events),
// at 1,000, 10,000 and 50,000 triggers in folders, each against a baseline
// measured in the same run:
// - Open: reading the files into the tree, the window shown and its first paint;
//   vs_load is that against reading the files alone, vs_list_view against the
//   same number of rows in a plain QListView over a QStringListModel, shown and
//   painted;
// - Select: a click on a trigger's row (folders:0) or a folder's (folders:1),
//   the update it sends and the repaint; vs_list_view against setting the
//   current row of that list view and repainting it.
// - Save: the Save button pressed on a trigger's form, the files written (on a
//   worker thread, as in the application) and the tree repainted; vs_load
//   against reading the files alone; ui_thread_ms, the UI thread's part of it
//   (the updates before and after the worker, the sync and the repaint), its
//   longest stretch (longest_ui_ms) and its share of the whole (ui_share).

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <optional>
#include <thread>

#include "core/src/models/server.h"
#include "test_support/src/gui_task.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/windows/script_editor_window/script_tree.h"
#include "ui/src/windows/script_editor_window/view.h"

namespace {

using namespace tavrin_ui::windows::script_editor_window;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// A server whose triggers.json holds `count` triggers, one in ten at the root and
// the others in 100 folders of two levels.
struct Files {
    explicit Files(int count) {
        tavrin_test::qt_app();
        tavrin_ui::assets::fonts::register_fonts();
        tavrin_ui::assets::fonts::set_default_font();
        (void)tavrin_core::models::server::create_server("srv", {"h", 1});
        std::string triggers = "{";
        for (int i = 0; i < count; ++i) {
            if (i) triggers += ',';
            const std::string package =
                i % 10 == 0 ? "" : fmt::format(R"(, "package": "area{}/zone{}")", i % 10, i % 100 / 10);
            triggers +=
                fmt::format(R"("trigger{:06}": {{"pattern": "^You see {}$", "script": "look"{}}})", i, i, package);
        }
        triggers += "}";
        const auto folder = home.data_folder() / "srv";
        tavrin_test::write_file(folder / "aliases" / "aliases.json", "{}");
        tavrin_test::write_file(folder / "hotkeys" / "hotkeys.json", "{}");
        tavrin_test::write_file(folder / "triggers" / "triggers.json", triggers);
    }
    tavrin_test::TempHome home;
};

// The editor window shown, its messages applied as the runtime does.
struct Editor {
    Editor() {
        auto [state, task] = ScriptEditorWindow::create(tavrin_core::make_shared_string("srv"));
        window.emplace(std::move(state));
        // Files are read on a worker in the application; the rest is the UI thread's.
        for (Message& loaded : tavrin_test::run_task(std::move(task))) queue.push_back(std::move(loaded));
        const auto ui_start = Clock::now();
        const auto theme = tavrin_theme::tavrin::secondary_window();
        host = std::make_unique<QWidget>();
        tavrin_theme::qt::apply_window(host.get(), theme);
        host->resize(1024, 768);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ScriptEditorWindowView(theme, [this](Message m) { queue.push_back(std::move(m)); });
        layout->addWidget(view);
        apply();
        host->show();
        host->repaint();
        ui_thread_seconds = seconds_since(ui_start);
    }
    // Applies the queued messages; work runs on a thread of its own, and the
    // time outside it counts as the UI thread's.
    void apply() {
        auto stretch = Clock::now();
        auto end_stretch = [&] {
            const double s = seconds_since(stretch);
            ui_seconds += s;
            longest_ui_seconds = std::max(longest_ui_seconds, s);
        };
        while (!queue.empty()) {
            Message msg = std::move(queue.front());
            queue.pop_front();
            auto update = window->update(std::move(msg));
            for (auto& action : update.task.actions()) {
                if (auto* yield = std::get_if<gui::task_action::Yield<Message>>(&action)) {
                    queue.push_back(std::move(yield->msg));
                } else if (auto* work = std::get_if<gui::task_action::Work<Message>>(&action)) {
                    end_stretch();
                    std::optional<Message> done;
                    std::thread([&] { done = work->run(); }).join();
                    stretch = Clock::now();
                    if (done) queue.push_back(std::move(*done));
                }
            }
        }
        view->sync(*window);
        end_stretch();
    }
    ScriptTreeView* tree() const { return view->findChild<ScriptTreeView*>("script_tree"); }

    std::optional<ScriptEditorWindow> window;
    std::unique_ptr<QWidget> host;
    ScriptEditorWindowView* view = nullptr;
    std::deque<Message> queue;
    double ui_thread_seconds = 0;
    // Of the messages applied: time on the UI thread, and its longest stretch.
    double ui_seconds = 0;
    double longest_ui_seconds = 0;
};

// The baseline: the same number of rows in a plain list view.
struct PlainList {
    explicit PlainList(int count) {
        QStringList names;
        names.reserve(count);
        for (int i = 0; i < count; ++i) names.push_back(QString::asprintf("trigger%06d", i));
        model.setStringList(names);
        view.setModel(&model);
        view.setUniformItemSizes(true);
        view.resize(250, 700);
        view.show();
        view.repaint();
    }
    QStringListModel model;
    QListView view;
};

void Open(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Files files(count);
    double editor = 0, ui_thread = 0, load = 0, list = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            Editor opened;
            editor += seconds_since(start);
            ui_thread += opened.ui_thread_seconds;
        }
        start = Clock::now();
        benchmark::DoNotOptimize(load_script_tree("srv"));
        load += seconds_since(start);
        start = Clock::now();
        {
            PlainList plain(count);
            list += seconds_since(start);
        }
        QApplication::processEvents();
    }
    state.counters["editor_ms"] = 1000 * editor / static_cast<double>(state.iterations());
    state.counters["ui_thread_ms"] = 1000 * ui_thread / static_cast<double>(state.iterations());
    state.counters["vs_load"] = editor / load;
    state.counters["vs_list_view"] = editor / list;
}

// Rows 3 and 5 are triggers; rows 0 and 1 the folders area1 and zone0 inside it,
// whose messages carry a copy of all they hold.
void Select(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const bool folders = state.range(1) != 0;
    Files files(count);
    Editor opened;
    PlainList plain(count);
    ScriptTreeView* tree = opened.tree();
    double editor = 0, list = 0;
    int round = 0;
    for (auto _ : state) {
        // Alternating between two rows on screen, so that every click changes the selection.
        const int row = folders ? round++ % 2 : 3 + 2 * (round++ % 2);
        auto start = Clock::now();
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->row_rect(row).center());
        opened.apply();
        tree->viewport()->repaint();
        editor += seconds_since(start);
        start = Clock::now();
        plain.view.setCurrentIndex(plain.model.index(row, 0));
        plain.view.viewport()->repaint();
        list += seconds_since(start);
    }
    if (!opened.window->selected || (!folders && !std::holds_alternative<Pane::Editor>(opened.window->pane.value)))
        state.SkipWithError("the clicks selected nothing");
    state.counters["editor_ms"] = 1000 * editor / static_cast<double>(state.iterations());
    state.counters["vs_list_view"] = editor / list;
}

void Save(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    Files files(count);
    Editor opened;
    ScriptTreeView* tree = opened.tree();
    QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->row_rect(3).center());
    opened.apply();
    double editor = 0, load = 0, ui = 0, longest = 0;
    for (auto _ : state) {
        opened.ui_seconds = opened.longest_ui_seconds = 0;
        auto start = Clock::now();
        opened.queue.push_back(Message{Message::SaveScript{}});
        opened.apply();
        const auto paint = Clock::now();
        tree->viewport()->repaint();
        const double painted = seconds_since(paint);
        editor += seconds_since(start);
        ui += opened.ui_seconds + painted;
        longest = std::max({longest, opened.longest_ui_seconds + painted});
        start = Clock::now();
        benchmark::DoNotOptimize(load_script_tree("srv"));
        load += seconds_since(start);
    }
    const auto* form = std::get_if<Pane::Editor>(&opened.window->pane.value);
    if (!form || form->name_error) state.SkipWithError("the save failed");
    state.counters["editor_ms"] = 1000 * editor / static_cast<double>(state.iterations());
    state.counters["vs_load"] = editor / load;
    state.counters["ui_thread_ms"] = 1000 * ui / static_cast<double>(state.iterations());
    state.counters["longest_ui_ms"] = 1000 * longest;
    state.counters["ui_share"] = ui / editor;
}

}  // namespace

BENCHMARK(Open)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(Select)
    ->ArgsProduct({{1'000, 10'000, 50'000}, {0, 1}})
    ->ArgNames({"", "folders"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(Save)->Arg(1'000)->Arg(10'000)->Arg(50'000)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
