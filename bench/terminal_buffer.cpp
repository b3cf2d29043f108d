// The pane's scroll-back: the memory of a TerminalBuffer holding 10,000 decoded
// MUD lines, and the time of one append once it is full, for buffers that have
// seen ever more lines (it must not grow with them). Baseline in the same run: a
// plain bounded std::deque of the same shared lines (push back, pop front).
// And one 16 MB line without a line feed, arriving in the pieces a session
// delivers (one per 64 KiB read), against appending the same bytes to a
// std::string.
#include <benchmark/benchmark.h>

#include <deque>
#include <vector>

#include "core/src/session/connection/vt_processor.h"
#include "core/src/tagged_union.h"
#include "core/src/terminal_buffer.h"
#include "test_support/src/heap_usage.h"
#include "test_support/src/mud_corpus.h"

using namespace tavrin_core::session;
using tavrin_core::terminal_buffer::TerminalBuffer;

namespace {

using tavrin_test::heap_in_use;

constexpr size_t kLines = TerminalBuffer::kPaneMaxLines;

std::vector<styled_line::StyledLine> decode_lines(size_t count) {
    const std::string text = tavrin_test::mud_corpus(count * 80);
    using connection::vt_processor::Decoded;
    connection::vt_processor::VtProcessor vt;
    vt.process(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    std::vector<styled_line::StyledLine> lines;
    for (Decoded& item : vt.finish_read())
        if (auto* l = tavrin_core::get_if<Decoded::Line>(item); l && lines.size() < count)
            lines.push_back(std::move(l->line));
    return lines;
}

const std::vector<styled_line::StyledLine>& pool() {
    static const auto lines = decode_lines(kLines);
    return lines;
}

// Heap held by a full buffer, its lines included (decoded inside the window).
void BM_FullBufferMemory(benchmark::State& state) {
    for (auto _ : state) {
        const size_t before = heap_in_use();
        auto buffer = std::make_unique<TerminalBuffer>(kLines);
        {
            auto lines = decode_lines(kLines);
            for (auto& line : lines) {
                buffer->append(std::move(line));
                buffer->ensure_new_line();
            }
        }
        const size_t with_buffer = heap_in_use() - before;
        buffer.reset();
        const size_t before_lines = heap_in_use();
        auto lines = decode_lines(kLines);
        const size_t lines_alone = heap_in_use() - before_lines;
        state.counters["buffer_MB"] = double(with_buffer) / 1e6;
        state.counters["lines_alone_MB"] = double(lines_alone) / 1e6;
        state.counters["buffer_bytes_per_line"] = double(with_buffer) / double(kLines);
    }
}
BENCHMARK(BM_FullBufferMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_AppendAtCapacity(benchmark::State& state) {
    const auto& lines = pool();
    TerminalBuffer buffer(kLines);
    for (int64_t i = 0; i < state.range(0); ++i) {
        buffer.append(lines[size_t(i) % lines.size()]);
        buffer.ensure_new_line();
    }
    size_t i = 0;
    for (auto _ : state) {
        buffer.append(lines[i++ % lines.size()]);
        buffer.ensure_new_line();
    }
    benchmark::DoNotOptimize(buffer.total_lines());
}
BENCHMARK(BM_AppendAtCapacity)->Arg(10'000)->Arg(100'000)->Arg(1'000'000);

void BM_BaselineDequeAtCapacity(benchmark::State& state) {
    const auto& lines = pool();
    std::deque<styled_line::StyledLine> deque(lines.begin(), lines.end());
    size_t i = 0;
    for (auto _ : state) {
        deque.pop_front();
        deque.push_back(lines[i++ % lines.size()]);
    }
    benchmark::DoNotOptimize(deque.size());
}
BENCHMARK(BM_BaselineDequeAtCapacity);

constexpr size_t kLongLineBytes = 16 << 20;

// One read's worth of a line that never ends: its text, one run, its raw text.
styled_line::StyledLine long_line_piece(size_t bytes) {
    std::string text(bytes, 'x');
    return styled_line::StyledLine(text, {styled_line::VtSpan{styled_line::default_style(), 0, bytes}}, text);
}

void BM_LongLineWithoutLineFeed(benchmark::State& state) {
    const size_t piece_bytes = size_t(state.range(0));
    const auto piece = long_line_piece(piece_bytes);
    for (auto _ : state) {
        TerminalBuffer buffer(kLines);
        for (size_t done = 0; done < kLongLineBytes; done += piece_bytes) buffer.append(piece);
        benchmark::DoNotOptimize(buffer.line(1)->line.text().size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLongLineBytes));
}
BENCHMARK(BM_LongLineWithoutLineFeed)->Arg(64 << 10)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

void BM_BaselineStringAppend(benchmark::State& state) {
    const size_t piece_bytes = size_t(state.range(0));
    const auto piece = long_line_piece(piece_bytes);
    for (auto _ : state) {
        std::string line;
        for (size_t done = 0; done < kLongLineBytes; done += piece_bytes) line += piece.text();
        benchmark::DoNotOptimize(line.size());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kLongLineBytes));
}
BENCHMARK(BM_BaselineStringAppend)->Arg(64 << 10)->Arg(4 << 10)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
