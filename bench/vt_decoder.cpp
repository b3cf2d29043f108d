// VT decoding: bytes from a game server through the parser and VtProcessor into
// StyledLines on the action queue, against a plain memchr split of the same buffer
// into lines (once as views, once copied into strings) measured in the same run.
// Corpus: 64 MB of MUD-like lines of about 70 bytes with one or two SGR sequences
// each and some UTF-8. BM_LineObjectsOnly is the part of the decoder's time that
// making and queueing the line objects takes.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/src/session/channel.h"
#include "core/src/session/connection/vt_processor.h"
#include "core/src/tagged_union.h"
#include "test_support/src/mud_corpus.h"

using namespace tavrin_core::session;
using connection::vt_processor::VtProcessor;
using runtime::RuntimeAction;

namespace {

constexpr size_t kCorpusSize = 64 << 20;
constexpr size_t kReadSize = 64 << 10;  // what the connection reads at a time

const std::string& corpus() {
    static const std::string text = tavrin_test::mud_corpus(kCorpusSize);
    return text;
}

std::span<const uint8_t> bytes_of(const std::string& s, size_t at, size_t n) {
    return {reinterpret_cast<const uint8_t*>(s.data()) + at, std::min(n, s.size() - at)};
}


void BM_BaselineMemchrLineSplit(benchmark::State& state) {
    const std::string& text = corpus();
    for (auto _ : state) {
        size_t lines = 0, bytes = 0;
        const char* at = text.data();
        const char* end = at + text.size();
        while (const char* lf = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
            ++lines;
            bytes += lf - at;
            at = lf + 1;
        }
        benchmark::DoNotOptimize(lines);
        benchmark::DoNotOptimize(bytes);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_BaselineMemchrLineSplit)->Unit(benchmark::kMillisecond);

void BM_BaselineMemchrLineSplitToStrings(benchmark::State& state) {
    const std::string& text = corpus();
    for (auto _ : state) {
        const char* at = text.data();
        const char* end = at + text.size();
        while (const char* lf = static_cast<const char*>(std::memchr(at, '\n', end - at))) {
            std::string line(at, lf);
            benchmark::DoNotOptimize(line);
            at = lf + 1;
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_BaselineMemchrLineSplitToStrings)->Unit(benchmark::kMillisecond);

// The connection's loop: 64 KiB reads, each followed by finish_read; the action
// loop's side takes the lines off the queue after every read.
void BM_VtDecode(benchmark::State& state) {
    const std::string& text = corpus();
    auto [tx, rx] = runtime::action_queue();
    VtProcessor vt(tx);
    size_t lines = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kReadSize) {
            vt.process(bytes_of(text, at, kReadSize));
            vt.finish_read();
            while (auto action = rx.try_recv()) lines += tavrin_core::holds<RuntimeAction::IncomingLine>(*action);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_VtDecode)->Unit(benchmark::kMillisecond);

// The floor the line objects set: only making the lines of the corpus (text,
// runs, raw text, shared block: the sizes the decoder makes) and sending them
// through the action queue, with no decoding at all.
void BM_LineObjectsOnly(benchmark::State& state) {
    const std::string& text = corpus();
    auto [tx, rx] = runtime::action_queue();
    const styled_line::VtSpan span{};
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kReadSize) {
            std::span<const uint8_t> read = bytes_of(text, at, kReadSize);
            const char* p = reinterpret_cast<const char*>(read.data());
            const char* end = p + read.size();
            while (const char* lf = static_cast<const char*>(std::memchr(p, '\n', end - p))) {
                const size_t raw_size = static_cast<size_t>(lf - p);
                auto line = std::make_shared<const styled_line::StyledLine>(
                    std::string(p, raw_size * 3 / 4), std::vector<styled_line::VtSpan>(3, span), std::string(p, raw_size));
                (void)tx.send(RuntimeAction::IncomingLine{std::move(line)});
                p = lf + 1;
            }
            (void)tx.send(RuntimeAction::Flush{});
            while (rx.try_recv()) {
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LineObjectsOnly)->Unit(benchmark::kMillisecond);

// The same bytes one process_byte call at a time (the per-byte entry).
void BM_VtDecodeByteByByte(benchmark::State& state) {
    const std::string& text = corpus();
    auto [tx, rx] = runtime::action_queue();
    VtProcessor vt(tx);
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kReadSize) {
            for (uint8_t b : bytes_of(text, at, kReadSize)) vt.process_byte(b);
            vt.finish_read();
            while (rx.try_recv()) {
            }
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_VtDecodeByteByByte)->Unit(benchmark::kMillisecond);

// Heap bytes a decoded line holds beyond its text bytes, measured by keeping
// 100,000 lines alive.
void BM_LineMemoryOverhead(benchmark::State& state) {
    const std::string& text = corpus();
    for (auto _ : state) {
        auto [tx, rx] = runtime::action_queue();
        VtProcessor vt(tx);
        std::vector<styled_line::SharedStyledLine> kept;
        kept.reserve(100000);
        size_t text_bytes = 0;
        const size_t before = mallinfo2().uordblks;
        for (size_t at = 0; kept.size() < 100000 && at < text.size(); at += kReadSize) {
            vt.process(bytes_of(text, at, kReadSize));
            vt.finish_read();
            while (auto action = rx.try_recv()) {
                if (auto* l = tavrin_core::get_if<RuntimeAction::IncomingLine>(*action)) {
                    text_bytes += l->line->text.size();
                    kept.push_back(l->line);
                }
            }
        }
        const size_t after = mallinfo2().uordblks;
        state.counters["text_bytes_per_line"] = double(text_bytes) / double(kept.size());
        state.counters["heap_bytes_per_line"] = double(after - before - kept.capacity() * sizeof(kept[0])) / double(kept.size());
        state.counters["overhead_bytes_per_line"] =
            state.counters["heap_bytes_per_line"] - state.counters["text_bytes_per_line"];
    }
}
BENCHMARK(BM_LineMemoryOverhead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
