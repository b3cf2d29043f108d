// The data folder's files: reading a large triggers.json through the strict reader
// (tree with positions, duplicate-field checks, typed decoding, trigger merge)
// against a plain nlohmann DOM parse of the same text; saving it through the
// temporary-file-and-rename path against an in-place rewrite of the same bytes;
// and formatting one log line with our formatter against spdlog's pattern
// formatter with a comparable pattern. Each pair runs in the same process.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <spdlog/details/log_msg.h>
#include <spdlog/pattern_formatter.h>
#include <nlohmann/json.hpp>

#include "core/src/files.h"
#include "core/src/logging.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/temp_home.h"

namespace {

using tavrin_core::models::triggers::TriggerDefinition;

std::unordered_map<std::string, TriggerDefinition> make_triggers(int n) {
    std::unordered_map<std::string, TriggerDefinition> triggers;
    for (int i = 0; i < n; ++i) {
        TriggerDefinition t;
        t.patterns =
            std::vector<std::string>{"^You see (\\w+) number " + std::to_string(i) + "$", "^(\\w+) arrives\\.$"};
        if (i % 3 == 0) t.anti_patterns = std::vector<std::string>{"^Nothing$"};
        t.script = "send('look ' + $1);";
        t.package = "combat/area" + std::to_string(i % 10);
        t.language = tavrin_core::models::ScriptLang::JS;
        t.prompt = i % 7 == 0;
        triggers.emplace("trigger" + std::to_string(i), std::move(t));
    }
    return triggers;
}

// A temporary HOME with one server holding `n` triggers.
struct Fixture {
    explicit Fixture(int n) {
        if (!tavrin_core::models::server::create_server("bench", {"localhost", 4000})) std::abort();
        if (!tavrin_test::save_definitions(tavrin_core::models::triggers::triggers_format(), "bench", make_triggers(n)))
            std::abort();
        file = home.data_folder() / "bench" / "triggers" / "triggers.json";
        text = tavrin_test::read_file(file);
    }
    tavrin_test::TempHome home;
    std::filesystem::path file;
    std::string text;
};

void BM_LoadTriggers(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto loaded = tavrin_test::read_definitions(tavrin_core::models::triggers::triggers_format(), "bench");
        benchmark::DoNotOptimize(loaded);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.text.size()));
}
BENCHMARK(BM_LoadTriggers)->Arg(1000);

void BM_BaselineReadAndDomParse(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto text = tavrin_core::files::read_text(fx.file);
        auto doc = nlohmann::json::parse(*text);
        benchmark::DoNotOptimize(doc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * fx.text.size()));
}
BENCHMARK(BM_BaselineReadAndDomParse)->Arg(1000);

void BM_SaveTriggersAtomic(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    auto triggers = make_triggers(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        auto saved = tavrin_test::save_definitions(tavrin_core::models::triggers::triggers_format(), "bench", triggers);
        benchmark::DoNotOptimize(saved);
    }
}
BENCHMARK(BM_SaveTriggersAtomic)->Arg(100);

// The same bytes written into the file in place (truncate and write, no flush to disk).
void BM_BaselineWriteInPlace(benchmark::State& state) {
    Fixture fx(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        int fd = ::open(fx.file.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
        benchmark::DoNotOptimize(::write(fd, fx.text.data(), fx.text.size()));
        ::close(fd);
    }
}
BENCHMARK(BM_BaselineWriteInPlace)->Arg(100);

spdlog::details::log_msg sample_msg() {
    return spdlog::details::log_msg(spdlog::source_loc{"core/src/session/connection.cpp", 120, nullptr},
                                    "tavrin_core::session::connection", spdlog::level::debug,
                                    "Received 4096 bytes from mud.example.org:4000");
}

void BM_LogLineFormatter(benchmark::State& state) {
    tavrin_core::LogLineFormatter formatter;
    auto msg = sample_msg();
    for (auto _ : state) {
        spdlog::memory_buf_t buf;
        formatter.format(msg, buf);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_LogLineFormatter);

void BM_BaselineSpdlogPatternFormatter(benchmark::State& state) {
    spdlog::pattern_formatter formatter("%H:%M:%S [%^%l%$] (%t) %n: %v", spdlog::pattern_time_type::utc);
    auto msg = sample_msg();
    for (auto _ : state) {
        spdlog::memory_buf_t buf;
        formatter.format(msg, buf);
        benchmark::DoNotOptimize(buf.data());
    }
}
BENCHMARK(BM_BaselineSpdlogPatternFormatter);

}  // namespace

BENCHMARK_MAIN();
