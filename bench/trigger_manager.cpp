// Cost per server line of the trigger manager (both passes: raw text, then
// text) against one unsharded RE2::Set per pass over the same superset forms
// with a 64 MB budget, and against trying every trigger's own expression in
// turn, for 10 to 3,000 MUD-like triggers; the heap each holds once warm; the
// time to rebuild the pattern sets after a change, and the time to load 1,000
// triggers.
//
// Triggers: mixed "^...$"-anchored and free patterns with captures, \w and \d
// among them, one in ten with a raw pattern as well. Lines: about 70 bytes of
// text with colour codes in the raw text; about 2% of them make a trigger fire.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <re2/re2.h>
#include <re2/set.h>

#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/src/session/channel.h"
#include "core/src/session/runtime/trigger/manager.h"
#include "test_support/src/heap_usage.h"

namespace {

using tavrin_test::heap_in_use;

using namespace tavrin_core;
using namespace tavrin_core::session;
using namespace tavrin_core::session::runtime;
using namespace tavrin_core::session::runtime::trigger;

constexpr std::size_t kLines = 8192;

struct Workload {
    std::vector<std::vector<std::string>> patterns;      // per trigger
    std::vector<std::vector<std::string>> raw_patterns;  // per trigger
    std::vector<styled_line::StyledLine> lines;
};

std::string word(std::mt19937& rng, int min, int max) {
    std::string w;
    int n = min + static_cast<int>(rng() % static_cast<unsigned>(max - min + 1));
    for (int i = 0; i < n; ++i) w += static_cast<char>('a' + rng() % 26);
    return w;
}

Workload make_workload(std::size_t triggers) {
    std::mt19937 rng(7);
    Workload w;
    std::vector<std::string> keywords;
    for (std::size_t i = 0; i < triggers; ++i) {
        std::string k = word(rng, 5, 9);
        keywords.push_back(k);
        std::vector<std::string> p;
        switch (i % 8) {
            case 0: p = {"^(\\w+) " + k + " you '(.*)'$"}; break;
            case 1: p = {"^You " + k + " (?:the )?(\\w+) for (\\d+) damage\\.$"}; break;
            case 2: p = {"(\\w+) " + k + "s: (.*)"}; break;
            case 3: p = {"^" + k + ": (\\d+)/(\\d+)"}; break;
            case 4: p = {"the " + k + " of (\\w+)", "(\\w+)'s " + k}; break;
            case 5: p = {"(\\d+) " + k + " coins?"}; break;
            case 6: p = {"^\\[(\\w+)\\] " + k + "$"}; break;
            default: p = {k + " (?P<target>\\w+) with (\\w+)"}; break;
        }
        w.patterns.push_back(std::move(p));
        w.raw_patterns.push_back(i % 10 == 9 ? std::vector<std::string>{"\x1b\\[1;3\\dm" + k + "\\b"}
                                             : std::vector<std::string>{});
    }
    for (std::size_t n = 0; n < kLines; ++n) {
        std::string text;
        if (rng() % 50 == 0) {
            std::size_t i = rng() % triggers;
            const std::string& k = keywords[i];
            switch (i % 8) {
                case 0: text = "Gandalf " + k + " you 'meet me at the gate of the old keep'"; break;
                case 1: text = "You " + k + " the goblin for 42 damage."; break;
                case 2: text = "Bob " + k + "s: anyone up for a run to the northern caves?"; break;
                case 3: text = k + ": 1234/2000 mana 300/300 moves 120/150 exp 10230"; break;
                case 4: text = "You are holding the " + k + " of doom, it glows faintly."; break;
                case 5: text = "The chest holds 250 " + k + " coins and a rusty dagger."; break;
                case 6: text = "[Ωmega] " + k; break;
                default: text = "The guard hits " + k + " orc with halberd, and it staggers back."; break;
            }
        } else {
            while (text.size() < 70) text += word(rng, 2, 8) + (rng() % 9 == 0 ? ", " : " ");
        }
        std::string raw = "\x1b[0;37m" + text + "\x1b[0m";
        w.lines.push_back(styled_line::StyledLine(text, {}, raw));
    }
    return w;
}

const Workload& workload(std::size_t triggers) {
    static std::map<std::size_t, Workload> cache;
    auto it = cache.find(triggers);
    if (it == cache.end()) it = cache.emplace(triggers, make_workload(triggers)).first;
    return it->second;
}

struct Loaded {
    std::pair<ActionSender, ActionReceiver> queue = action_queue();
    Manager manager{queue.first};

    explicit Loaded(const Workload& w) {
        for (std::size_t i = 0; i < w.patterns.size(); ++i) {
            ScriptAction action = i % 2 == 0 ? ScriptAction(ScriptAction::Simple{make_shared_string("say $1")})
                                             : ScriptAction(ScriptAction::Javascript{i});
            auto r =
                manager.push_trigger(make_shared_string(fmt::format("t{}", i)), make_shared_string_list(w.patterns[i]),
                                     make_shared_string_list(w.raw_patterns[i]), make_shared_string_list({}),
                                     std::move(action), false, true);
            if (!r) throw std::runtime_error(r.error().message());
        }
    }
    std::size_t drain() {
        std::size_t n = 0;
        while (queue.second.try_recv()) ++n;
        return n;
    }
};

void report_heap(benchmark::State& state, std::size_t before) {
    state.counters["heap_MB"] = double(heap_in_use() - before) / double(1 << 20);
}

void BM_ProcessIncomingLine(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    const std::size_t heap_before = heap_in_use();
    Loaded loaded(w);
    // One pass over every line first: the sets are built and their automata warm.
    for (const auto& line : w.lines) (void)loaded.manager.process_incoming_line(line);
    loaded.drain();
    report_heap(state, heap_before);
    std::size_t i = 0, actions = 0;
    for (auto _ : state) {
        auto r = loaded.manager.process_incoming_line(w.lines[i++ % kLines]);
        benchmark::DoNotOptimize(r);
        actions += loaded.drain();
    }
    state.counters["follow_ups_per_line"] =
        benchmark::Counter(static_cast<double>(actions) / static_cast<double>(state.iterations()));
}

// The baseline the manager is held to: one RE2::Set per pass (raw text, then
// text) over every superset form, unsharded, with a 64 MB budget, and nothing
// confirmed or queued after it.
void BM_BaselineUnshardedSet(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    const std::size_t heap_before = heap_in_use();
    RE2::Options options;
    options.set_log_errors(false);
    options.set_max_mem(int64_t{64} << 20);
    RE2::Set text_set(options, RE2::UNANCHORED), raw_set(options, RE2::UNANCHORED);
    auto add_all = [](RE2::Set& set, const std::vector<std::vector<std::string>>& per_trigger) {
        for (const auto& ps : per_trigger)
            for (const auto& p : ps)
                if (set.Add(Regex::compile(p).value().set_form(), nullptr) < 0) throw std::runtime_error(p);
        if (!set.Compile()) throw std::runtime_error("set does not compile");
    };
    add_all(text_set, w.patterns);
    add_all(raw_set, w.raw_patterns);
    std::vector<int> hits;
    auto match = [&](const styled_line::StyledLine& line) {
        std::size_t n = 0;
        if (raw_set.Match(*line.raw(), &hits)) n += hits.size();
        if (text_set.Match(line.text(), &hits)) n += hits.size();
        return n;
    };
    for (const auto& line : w.lines) (void)match(line);
    report_heap(state, heap_before);
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(match(w.lines[i++ % kLines]));
}

// The baseline: every trigger's exact expression (and raw expression) tried in turn.
void BM_EachRegexInTurn(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    RE2::Options options;
    options.set_log_errors(false);
    std::vector<std::unique_ptr<RE2>> text_res, raw_res;
    for (const auto& ps : w.patterns)
        for (const auto& p : ps)
            text_res.push_back(std::make_unique<RE2>(translate_pattern(p, ClassForm::Exact).text, options));
    for (const auto& ps : w.raw_patterns)
        for (const auto& p : ps)
            raw_res.push_back(std::make_unique<RE2>(translate_pattern(p, ClassForm::Exact).text, options));
    std::size_t i = 0;
    for (auto _ : state) {
        const auto& line = w.lines[i++ % kLines];
        int hits = 0;
        for (const auto& re : raw_res) hits += RE2::PartialMatch(*line.raw(), *re);
        for (const auto& re : text_res) hits += RE2::PartialMatch(line.text(), *re);
        benchmark::DoNotOptimize(hits);
    }
}

// Replacing one trigger marks the sets dirty; the next line rebuilds all four.
void BM_RebuildPatternSets(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    Loaded loaded(w);
    auto none = make_shared_string_list({});
    for (auto _ : state) {
        (void)loaded.manager.push_trigger(make_shared_string("t0"), make_shared_string_list(w.patterns[0]), none, none,
                                          ScriptAction::None{}, false, true);
        auto r = loaded.manager.process_incoming_line(w.lines[0]);
        benchmark::DoNotOptimize(r);
        loaded.drain();
    }
}

// Loading every trigger (compiling each expression's checked form; the exact
// Unicode forms wait for a trigger's first match) and the first line's rebuild.
void BM_LoadTriggers(benchmark::State& state) {
    const Workload& w = workload(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        Loaded loaded(w);
        auto r = loaded.manager.process_incoming_line(w.lines[0]);
        benchmark::DoNotOptimize(r);
    }
}

}  // namespace

BENCHMARK(BM_LoadTriggers)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProcessIncomingLine)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BaselineUnshardedSet)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EachRegexInTurn)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RebuildPatternSets)->Arg(10)->Arg(100)->Arg(1000)->Arg(3000)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
