// The automation editor on a large set (offscreen platform, real paint events),
// at 1,000 and 10,000 triggers in folders and at 50,000 aliases + 50,000
// triggers, each against a baseline measured in the same run:
// - Open: reading the files into the tree, the window shown and its first paint;
//   vs_load is that against reading the files alone, vs_list_view against the
//   same number of rows in a plain QListView over a QStringListModel, shown and
//   painted. longest_ui_ms is the UI thread's longest stretch (the window made
//   and shown, the loaded tree taken up and synced, the first paint), against a
//   plain QTreeView over as many rows set up, shown and painted (vs_tree_view);
//   window_ms, tree_ms and paint_ms are the longest of each of those stretches;
//   longest_ui_cpu_ms is the longest in the UI thread's own CPU time, which a
//   busy machine does not stretch.
// - Select: a click on a trigger's row (folders:0) or a folder's (folders:1),
//   the update it sends and the repaint; vs_list_view against setting the
//   current row of that list view and repainting it.
// - Save: the Save button pressed on a trigger's form, the files written (on the
//   tree thread, as in the application) and the tree repainted; vs_load
//   against reading the files alone; ui_thread_ms, the UI thread's part of it
//   (the updates before and after the write, the sync and the repaint), its
//   longest stretch (longest_ui_ms) and its share of the whole (ui_share);
//   vs_tree_view, the longest stretch against a row put into that plain
//   QTreeView and the view repainted.
// - PickLargeBody: a click on a definition whose body is 1 MB of script (in
//   plain text, or in JavaScript with its highlighting; as script of short
//   lines, or one_line: 1,000,000 letters without a line break), a key typed
//   into it, then a click on a definition of one line (leaving the large body),
//   then one on another of one line and a key typed into it, the baseline.
//   longest_ui_ms is the UI thread's longest stretch from the click on the
//   large body (the update and sync, the repaint, each turn of the event loop
//   after it until one finds nothing to do), vs_small_body that against the
//   same for the baseline; longest_ui_cpu_ms and cpu_vs_small_body the same in
//   the UI thread's own CPU time, which a busy machine does not stretch;
//   leave_ms and leave_vs_small_body for the click that leaves the large body;
//   key_ms and key_vs_small_body for the key typed into the large body against
//   the one typed into the small one.
// - Reopen: ten times the editor opened, painted and closed at 25,000 aliases +
//   25,000 triggers; rss_growth_mb is the resident memory after them less that
//   before them.

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <QApplication>
#include <QListView>
#include <QStringListModel>
#include <QTest>
#include <QThreadPool>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <deque>
#include <fstream>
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
#include "ui/src/windows/script_editor_window/code_editor.h"
#include "ui/src/windows/script_editor_window/script_tree.h"
#include "ui/src/windows/script_editor_window/view.h"

namespace {

using namespace tavrin_ui::windows::script_editor_window;
using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double thread_cpu_seconds();

// A server whose triggers.json holds `count` triggers, one in ten at the root and
// the others in 100 folders of two levels, and whose aliases.json holds
// `aliases` aliases, likewise.
struct Files {
    explicit Files(int count, int aliases = 0) {
        tavrin_test::qt_app();
        tavrin_ui::assets::fonts::register_fonts();
        tavrin_ui::assets::fonts::set_default_font();
        (void)tavrin_core::models::server::create_server("srv", {"h", 1});
        auto file = [](int n, const char* name, const char* members) {
            std::string text = "{";
            for (int i = 0; i < n; ++i) {
                if (i) text += ',';
                const std::string package =
                    i % 10 == 0 ? "" : fmt::format(R"(, "package": "area{}/zone{}")", i % 10, i % 100 / 10);
                text += fmt::format(R"("{}{:06}": {{{}{}}})", name, i, fmt::format(fmt::runtime(members), i), package);
            }
            return text + "}";
        };
        const auto folder = home.data_folder() / "srv";
        tavrin_test::write_file(folder / "aliases" / "aliases.json",
                                file(aliases, "alias", R"("pattern": "^a{}$", "script": "say hi")"));
        tavrin_test::write_file(folder / "hotkeys" / "hotkeys.json", "{}");
        tavrin_test::write_file(folder / "triggers" / "triggers.json",
                                file(count, "trigger", R"("pattern": "^You see {}$", "script": "look")"));
    }
    tavrin_test::TempHome home;
};

// The editor window shown, its messages applied as the runtime does.
struct Editor {
    Editor() {
        auto [state, task] = ScriptEditorWindow::create(tavrin_core::make_shared_string("srv"));
        window.emplace(std::move(state));
        // Files are read on the tree thread, which a pool worker waits for, as in
        // the application; the rest is the UI thread's.
        std::deque<Message> loaded;
        QThreadPool::globalInstance()->start([&] {
            for (Message& msg : tavrin_test::run_task(std::move(task))) loaded.push_back(std::move(msg));
        });
        QThreadPool::globalInstance()->waitForDone();
        const auto ui_start = Clock::now();
        double cpu_start = thread_cpu_seconds();
        const auto theme = tavrin_theme::tavrin::secondary_window();
        host = std::make_unique<QWidget>();
        tavrin_theme::qt::apply_window(host.get(), theme);
        host->resize(1024, 768);
        auto* layout = new QVBoxLayout(host.get());
        layout->setContentsMargins(0, 0, 0, 0);
        view = new ScriptEditorWindowView(theme, [this](Message m) { queue.push_back(std::move(m)); });
        layout->addWidget(view);
        view->sync(*window);
        host->show();
        (void)QTest::qWaitForWindowExposed(host.get());
        host->repaint();
        window_seconds = seconds_since(ui_start);
        longest_ui_cpu_seconds = thread_cpu_seconds() - cpu_start;
        // The loaded tree arrives as a message of its own, then the window paints.
        queue = std::move(loaded);
        cpu_start = thread_cpu_seconds();
        apply();
        tree_seconds = longest_ui_seconds;
        longest_ui_cpu_seconds = std::max(longest_ui_cpu_seconds, thread_cpu_seconds() - cpu_start);
        const auto paint = Clock::now();
        cpu_start = thread_cpu_seconds();
        host->repaint();
        tree()->viewport()->repaint();
        paint_seconds = seconds_since(paint);
        longest_ui_cpu_seconds = std::max(longest_ui_cpu_seconds, thread_cpu_seconds() - cpu_start);
        longest_ui_seconds = std::max({window_seconds, tree_seconds, paint_seconds});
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
    // The stretches of an opening: the window made and shown, the tree taken up, the first paint with it.
    double window_seconds = 0, tree_seconds = 0, paint_seconds = 0;
    // The longest of the three in the UI thread's CPU time (the tree's work thread left out).
    double longest_ui_cpu_seconds = 0;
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

// The baseline of the longest stretch: a plain tree view, shown, given as many
// rows and painted; then one row put in and the view repainted.
struct PlainTree {
    explicit PlainTree(int count) {
        QStringList names;
        names.reserve(count);
        for (int i = 0; i < count; ++i) names.push_back(QString::asprintf("trigger%06d", i));
        model.setStringList(names);
        view.setUniformRowHeights(true);
        view.setHeaderHidden(true);
        view.resize(250, 700);
        view.show();
        (void)QTest::qWaitForWindowExposed(&view);
        // As the editor's rows arrive in a window already shown: they are laid out and painted.
        const auto start = Clock::now();
        view.setModel(&model);
        view.viewport()->repaint();
        shown_seconds = seconds_since(start);
    }
    double insert_row() {
        const auto start = Clock::now();
        model.insertRows(5, 1);
        model.setData(model.index(5, 0), QStringLiteral("trigger000004x"));
        view.viewport()->repaint();
        return seconds_since(start);
    }
    QStringListModel model;
    QTreeView view;
    double shown_seconds = 0;
};

void Open(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const int aliases = static_cast<int>(state.range(1));
    Files files(count, aliases);
    double editor = 0, ui_thread = 0, load = 0, list = 0, longest = 0, tree = 0, longest_cpu = 0;
    double window_part = 0, tree_part = 0, paint_part = 0;
    for (auto _ : state) {
        auto start = Clock::now();
        {
            Editor opened;
            editor += seconds_since(start);
            ui_thread += opened.ui_thread_seconds;
            longest = std::max(longest, opened.longest_ui_seconds);
            longest_cpu = std::max(longest_cpu, opened.longest_ui_cpu_seconds);
            window_part = std::max(window_part, opened.window_seconds);
            tree_part = std::max(tree_part, opened.tree_seconds);
            paint_part = std::max(paint_part, opened.paint_seconds);
        }
        QApplication::processEvents();
        start = Clock::now();
        benchmark::DoNotOptimize(load_script_tree("srv"));
        load += seconds_since(start);
        start = Clock::now();
        {
            PlainList plain(count + aliases);
            list += seconds_since(start);
        }
        {
            PlainTree plain(count + aliases);
            tree = std::max(tree, plain.shown_seconds);
        }
        QApplication::processEvents();
    }
    state.counters["editor_ms"] = 1000 * editor / static_cast<double>(state.iterations());
    state.counters["ui_thread_ms"] = 1000 * ui_thread / static_cast<double>(state.iterations());
    state.counters["longest_ui_ms"] = 1000 * longest;
    state.counters["longest_ui_cpu_ms"] = 1000 * longest_cpu;
    state.counters["window_ms"] = 1000 * window_part;
    state.counters["tree_ms"] = 1000 * tree_part;
    state.counters["paint_ms"] = 1000 * paint_part;
    state.counters["vs_tree_view"] = longest / tree;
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
    const int aliases = static_cast<int>(state.range(1));
    Files files(count, aliases);
    Editor opened;
    PlainTree plain(count + aliases);
    double plain_longest = 0;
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
        plain_longest = std::max(plain_longest, plain.insert_row());
    }
    const auto* form = std::get_if<Pane::Editor>(&opened.window->pane.value);
    if (!form || form->name_error) state.SkipWithError("the save failed");
    state.counters["editor_ms"] = 1000 * editor / static_cast<double>(state.iterations());
    state.counters["vs_load"] = editor / load;
    state.counters["ui_thread_ms"] = 1000 * ui / static_cast<double>(state.iterations());
    state.counters["longest_ui_ms"] = 1000 * longest;
    state.counters["ui_share"] = ui / editor;
    state.counters["vs_tree_view"] = longest / plain_longest;
}

double thread_cpu_seconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

// One stretch of the UI thread after another: the longest of them, in wall
// time and in the thread's own CPU time (which a busy machine does not stretch).
struct Stretches {
    template <class F>
    double time(F work) {
        const auto start = Clock::now();
        const double cpu_start = thread_cpu_seconds();
        work();
        const double took = seconds_since(start);
        longest = std::max(longest, took);
        longest_cpu = std::max(longest_cpu, thread_cpu_seconds() - cpu_start);
        return took;
    }
    double longest = 0;
    double longest_cpu = 0;
};

// The stretches of `input` and what it sends, the repaint after it, and the turns of
// the event loop after that until it is idle.
template <class Input>
Stretches after_input(Editor& opened, Input input) {
    Stretches stretches;
    stretches.time([&] {
        input();
        opened.apply();
    });
    stretches.time([&] { opened.host->repaint(); });
    // Whatever the editor left for later turns (wrapping, styling, layout), until
    // turns come back with nothing left to do.
    for (int turn = 0, idle = 0; turn < 10'000 && idle < 3; ++turn)
        idle = stretches.time([] { QApplication::processEvents(); }) < 0.001 ? idle + 1 : 0;
    return stretches;
}

Stretches pick_row(Editor& opened, int row) {
    ScriptTreeView* tree = opened.tree();
    return after_input(opened,
                       [&] { QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->row_rect(row).center()); });
}

// A key typed at the end of the first line of the code editor's text.
Stretches type_key(Editor& opened) {
    auto* code = opened.view->findChild<CodeEditor*>("code_editor");
    code->setFocus();
    code->setCursorPosition(0, code->lineLength(0));
    QApplication::processEvents();
    return after_input(opened, [&] { QTest::keyClick(code, Qt::Key_X); });
}

void PickLargeBody(benchmark::State& state) {
    const bool javascript = state.range(0) != 0;
    const bool one_line = state.range(1) != 0;
    tavrin_test::qt_app();
    tavrin_ui::assets::fonts::register_fonts();
    tavrin_ui::assets::fonts::set_default_font();
    tavrin_test::TempHome home;
    (void)tavrin_core::models::server::create_server("srv", {"h", 1});
    // Script as players write it: short lines, some long ones, comments, strings.
    std::string body = one_line ? std::string(1'000'000, 'B') : std::string();
    for (int i = 0; body.size() < (1 << 20) && !one_line; ++i) {
        body += fmt::format("// step {} of the route\\n", i);
        body += fmt::format("if (room.exits.includes('north') && hp > {}) {{ send('north'); count += 1; }}\\n", i % 97);
        if (i % 10 == 0) body += "const note = '" + std::string(300, 'x') + "';\\n";
    }
    const char* language = javascript ? "JS" : "Plaintext";
    tavrin_test::write_file(home.data_folder() / "srv" / "aliases" / "aliases.json",
                            fmt::format(R"({{"big": {{"pattern": "^b$", "script": "{0}", "language": "{1}"}},
                                           "small": {{"pattern": "^s$", "script": "say hi", "language": "{1}"}},
                                           "tiny": {{"pattern": "^t$", "script": "say ho", "language": "{1}"}}}})",
                                        body, language));
    tavrin_test::write_file(home.data_folder() / "srv" / "hotkeys" / "hotkeys.json", "{}");
    tavrin_test::write_file(home.data_folder() / "srv" / "triggers" / "triggers.json", "{}");
    Editor opened;
    Stretches large, large_key, leave, small, small_key;
    auto keep_longest = [](Stretches& kept, const Stretches& run) {
        kept.longest = std::max(kept.longest, run.longest);
        kept.longest_cpu = std::max(kept.longest_cpu, run.longest_cpu);
    };
    for (auto _ : state) {
        keep_longest(large, pick_row(opened, 0));
        const std::size_t picked = opened.window->content.text.size();
        keep_longest(large_key, type_key(opened));
        if (picked < 1'000'000 || opened.window->content.text.size() != picked + 1)
            state.SkipWithError("the key was not typed");
        keep_longest(leave, pick_row(opened, 1));
        keep_longest(small, pick_row(opened, 2));
        keep_longest(small_key, type_key(opened));
    }
    const auto* form = std::get_if<Pane::Editor>(&opened.window->pane.value);
    if (!form || form->stored_name != "tiny" || opened.window->content.text != "say hox")
        state.SkipWithError("the clicks picked nothing");
    state.counters["longest_ui_ms"] = 1000 * large.longest;
    state.counters["small_body_ms"] = 1000 * small.longest;
    state.counters["vs_small_body"] = large.longest / small.longest;
    state.counters["longest_ui_cpu_ms"] = 1000 * large.longest_cpu;
    state.counters["cpu_vs_small_body"] = large.longest_cpu / small.longest_cpu;
    state.counters["leave_ms"] = 1000 * leave.longest;
    state.counters["leave_vs_small_body"] = leave.longest / small.longest;
    state.counters["key_ms"] = 1000 * large_key.longest;
    state.counters["key_small_body_ms"] = 1000 * small_key.longest;
    state.counters["key_vs_small_body"] = large_key.longest / small_key.longest;
    state.counters["key_cpu_ms"] = 1000 * large_key.longest_cpu;
    state.counters["key_cpu_vs_small_body"] = large_key.longest_cpu / small_key.longest_cpu;
}

long resident_bytes() {
    std::ifstream statm("/proc/self/statm");
    long pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * 4096;
}

void Reopen(benchmark::State& state) {
    Files files(25'000, 25'000);
    // Once, so that what stays for good (fonts, styles, the first window's caches) is in the level before.
    { Editor warm; }
    QApplication::processEvents();
    double growth = 0;
    for (auto _ : state) {
        const long before = resident_bytes();
        for (int i = 0; i < 10; ++i) {
            { Editor opened; }
            QApplication::processEvents();
        }
        // The versions the windows let go of are freed on the tree thread, in order: once it has run this, they are.
        on_tree_thread([] { return 0; });
        growth = std::max(growth, static_cast<double>(resident_bytes() - before));
    }
    state.counters["rss_growth_mb"] = growth / (1 << 20);
}

}  // namespace

BENCHMARK(Open)
    ->Args({1'000, 0})
    ->Args({10'000, 0})
    ->Args({50'000, 50'000})
    ->ArgNames({"", "aliases"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(Select)
    ->ArgsProduct({{1'000, 10'000, 50'000}, {0, 1}})
    ->ArgNames({"", "folders"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);
BENCHMARK(Save)
    ->Args({1'000, 0})
    ->Args({10'000, 0})
    ->Args({50'000, 50'000})
    ->ArgNames({"", "aliases"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);
BENCHMARK(PickLargeBody)
    ->ArgsProduct({{0, 1}, {0, 1}})
    ->ArgNames({"js", "one_line"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(Reopen)->Unit(benchmark::kMillisecond)->Iterations(1);

BENCHMARK_MAIN();
