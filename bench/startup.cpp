// Start to first paint, as whole processes on the offscreen platform: the
// application (logging, the JavaScript engine, fonts, its main window) against a
// bare Qt Widgets program that registers the same fonts and shows an empty window
// of the same size, and that bare program with the JavaScript engine's library
// loaded (its symbol binding at load is a fixed cost of every start). All run in
// turn in each iteration; the counters give the mean of each and the ratios.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "test_support/src/temp_home.h"

extern char** environ;

namespace {

// Runs the program to its end with the offscreen platform; returns the wall time in seconds.
double run_to_first_paint(const char* program) {
    std::vector<std::string> env_text{"QT_QPA_PLATFORM=offscreen"};
    for (char** e = environ; *e; ++e)
        if (std::string_view(*e).substr(0, 16) != "QT_QPA_PLATFORM=") env_text.emplace_back(*e);
    std::vector<char*> env;
    for (auto& text : env_text) env.push_back(text.data());
    env.push_back(nullptr);
    char* argv[] = {const_cast<char*>(program), nullptr};

    auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, nullptr, nullptr, argv, env.data()) != 0) throw std::runtime_error("spawn failed");
    int status = 0;
    waitpid(pid, &status, 0);
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(std::string(program) + " did not paint");
    return elapsed;
}

void BM_StartToFirstPaint(benchmark::State& state) {
    tavrin_test::TempHome home;  // the application's data folder and log go here
    double app_total = 0, bare_total = 0, bare_v8_total = 0;
    for (auto _ : state) {
        bare_total += run_to_first_paint(BARE_QT_PROBE);
        bare_v8_total += run_to_first_paint(BARE_QT_V8_PROBE);
        double app = run_to_first_paint(APP_PROBE);
        app_total += app;
        state.SetIterationTime(app);
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["app_ms"] = app_total / n * 1000;
    state.counters["bare_qt_ms"] = bare_total / n * 1000;
    state.counters["bare_qt_v8_ms"] = bare_v8_total / n * 1000;
    state.counters["ratio"] = app_total / bare_total;
    state.counters["ratio_v8"] = app_total / bare_v8_total;
}
BENCHMARK(BM_StartToFirstPaint)->UseManualTime()->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
