// VT decoding: bytes from a game server through the parser and VtProcessor into
// StyledLines on the action queue (as the connection's reader sends them), against a minimal arena decoder doing the
// same work and a plain memchr split of the same buffer into lines (once as views, once copied into strings) measured
// in the same run. Corpus: 64 MB of MUD-like lines of about 70 bytes with one or two SGR sequences each and some UTF-8.
// BM_LineObjectsOnly is the part of the decoder's time that making and queueing the line objects takes.
#include <benchmark/benchmark.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "core/src/session/channel.h"
#include "core/src/session/connection/vt_processor.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/tagged_union.h"
#include "test_support/src/heap_usage.h"
#include "test_support/src/mud_corpus.h"

using namespace tavrin_core::session;
using connection::vt_processor::Decoded;
using connection::vt_processor::VtProcessor;
using runtime::RuntimeAction;

namespace {

using tavrin_test::heap_in_use;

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

// The floor a decoder could reach: the same work (lines split at LF, CR dropped,
// SGR colour runs, raw text kept) by a minimal decoder that writes into arenas
// allocated once, finds the bytes it cares about eight at a time without SIMD
// and knows only the SGR codes of the corpus. It keeps its escape state across
// reads, as a connection's decoder must.
class ArenaDecoder {
public:
    struct Run {
        uint32_t style;
        uint32_t begin, end;
    };
    struct Line {
        uint32_t text_at, text_size, raw_at, raw_size, runs_at, runs_count;
    };

    explicit ArenaDecoder(size_t capacity) {
        text_.reserve(capacity);
        raw_.reserve(capacity);
        runs_.reserve(capacity / 16);
        lines_.reserve(capacity / 32);
    }
    void clear() {
        text_.clear();
        raw_.clear();
        runs_.clear();
        lines_.clear();
        line_ = {};
        run_begin_ = 0;
    }
    size_t lines() const { return lines_.size(); }

    void process(std::span<const uint8_t> bytes) {
        const uint8_t* at = bytes.data();
        const uint8_t* const end = at + bytes.size();
        while (at != end) {
            if (in_csi_) {
                at = csi(at, end);
                continue;
            }
            const uint8_t* special = find_special(at, end);
            append(at, special);
            if (special == end) return;
            at = special + 1;
            switch (*special) {
                case '\n': finish_line(); break;
                case '\r': break;
                default:  // ESC
                    raw_.push_back('\x1b');
                    in_csi_ = true;
                    csi_start_ = true;
                    param_ = 0;
                    params_count_ = 0;
                    break;
            }
        }
    }

private:
    static constexpr uint64_t kOnes = 0x0101010101010101ull;
    static constexpr uint64_t kHighs = 0x8080808080808080ull;
    static uint64_t zero_bytes(uint64_t v) { return (v - kOnes) & ~v & kHighs; }

    static const uint8_t* find_special(const uint8_t* at, const uint8_t* end) {
        while (end - at >= 8) {
            uint64_t v;
            std::memcpy(&v, at, 8);
            uint64_t hit =
                zero_bytes(v ^ (kOnes * '\n')) | zero_bytes(v ^ (kOnes * '\r')) | zero_bytes(v ^ (kOnes * 0x1b));
            if (hit) return at + (__builtin_ctzll(hit) >> 3);
            at += 8;
        }
        while (at != end && *at != '\n' && *at != '\r' && *at != 0x1b) ++at;
        return at;
    }

    void append(const uint8_t* from, const uint8_t* to) {
        text_.append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
        raw_.append(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
    }

    // After ESC: "[" params final; any other byte ends the sequence.
    const uint8_t* csi(const uint8_t* at, const uint8_t* end) {
        while (at != end) {
            const uint8_t b = *at++;
            raw_.push_back(static_cast<char>(b));
            if (csi_start_) {
                csi_start_ = false;
                if (b != '[') {
                    in_csi_ = false;
                    return at;
                }
            } else if (b >= '0' && b <= '9') {
                param_ = param_ * 10 + (b - '0');
            } else if (b == ';') {
                push_param();
            } else {
                push_param();
                in_csi_ = false;
                if (b == 'm') sgr();
                return at;
            }
        }
        return at;
    }
    void push_param() {
        if (params_count_ < params_.size()) params_[params_count_++] = param_;
        param_ = 0;
    }
    void sgr() {
        close_run();
        for (size_t k = 0; k < params_count_; ++k) {
            const uint32_t n = params_[k];
            if (n == 0)
                style_ = 7;
            else if (n == 1)
                style_ |= 0x100;
            else if (n >= 30 && n <= 37)
                style_ = (style_ & 0x100) | (n - 30);
            else if (n == 38 && k + 2 < params_count_ && params_[k + 1] == 5)
                style_ = 0x200 | params_[k += 2];
        }
    }
    void close_run() {
        const auto text_end = static_cast<uint32_t>(text_.size());
        runs_.push_back({style_, run_begin_, text_end});
        run_begin_ = text_end;
        ++line_.runs_count;
    }
    void finish_line() {
        close_run();
        line_.text_size = static_cast<uint32_t>(text_.size()) - line_.text_at;
        line_.raw_size = static_cast<uint32_t>(raw_.size()) - line_.raw_at;
        lines_.push_back(line_);
        line_ = {static_cast<uint32_t>(text_.size()), 0, static_cast<uint32_t>(raw_.size()), 0,
                 static_cast<uint32_t>(runs_.size()), 0};
    }

    std::string text_, raw_;
    std::vector<Run> runs_;
    std::vector<Line> lines_;
    Line line_{};
    uint32_t run_begin_ = 0;
    uint32_t style_ = 7;
    bool in_csi_ = false, csi_start_ = false;
    uint32_t param_ = 0;
    std::array<uint32_t, 16> params_{};
    size_t params_count_ = 0;
};

void BM_BaselineArenaDecoder(benchmark::State& state) {
    const std::string& text = corpus();
    ArenaDecoder decoder(text.size());
    auto decode_corpus = [&] {
        decoder.clear();
        for (size_t at = 0; at < text.size(); at += kReadSize) decoder.process(bytes_of(text, at, kReadSize));
    };
    // One pass untimed: the arenas are reserved, not touched, so the first
    // pass pays a page fault per page (dear on virtual machines). A run of
    // one long iteration would time that instead of the decoding.
    decode_corpus();
    size_t lines = 0;
    for (auto _ : state) {
        decode_corpus();
        lines += decoder.lines();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_BaselineArenaDecoder)->Unit(benchmark::kMillisecond);

// A read's lines as the connection's reader queues them.
void send_read(const runtime::ActionSender& tx, std::vector<Decoded> read, std::vector<RuntimeAction>& actions) {
    for (Decoded& item : read)
        if (auto* l = tavrin_core::get_if<Decoded::Line>(item))
            actions.emplace_back(RuntimeAction::IncomingLine{std::move(l->line)});
    actions.emplace_back(RuntimeAction::Flush{});
    (void)tx.send_all(actions);
}

// The connection's loop: 64 KiB reads, each followed by finish_read and its lines
// queued; the action loop's side takes the lines off the queue after every read.
void BM_VtDecode(benchmark::State& state) {
    const std::string& text = corpus();
    auto [tx, rx] = runtime::action_queue();
    VtProcessor vt;
    std::vector<RuntimeAction> actions;
    size_t lines = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kReadSize) {
            vt.process(bytes_of(text, at, kReadSize));
            send_read(tx, vt.finish_read(), actions);
            while (auto action = rx.try_recv()) lines += tavrin_core::holds<RuntimeAction::IncomingLine>(*action);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
    state.counters["lines"] = double(lines) / double(state.iterations());
}
BENCHMARK(BM_VtDecode)->Unit(benchmark::kMillisecond);

// The floor the line objects set: only making the lines of the corpus (text,
// runs, raw text in one block: the sizes the decoder makes) and sending them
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
                const styled_line::VtSpan runs[3] = {span, span, span};
                styled_line::StyledLine line(std::string_view(p, raw_size * 3 / 4), runs,
                                             std::string_view(p, raw_size));
                (void)tx.send(RuntimeAction::IncomingLine{std::move(line)});
                p = lf + 1;
            }
            (void)tx.send(RuntimeAction::Flush{});
            while (rx.try_recv()) {}
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(text.size()));
}
BENCHMARK(BM_LineObjectsOnly)->Unit(benchmark::kMillisecond);

// The same bytes one process_byte call at a time (the per-byte entry).
void BM_VtDecodeByteByByte(benchmark::State& state) {
    const std::string& text = corpus();
    auto [tx, rx] = runtime::action_queue();
    VtProcessor vt;
    std::vector<RuntimeAction> actions;
    for (auto _ : state) {
        for (size_t at = 0; at < text.size(); at += kReadSize) {
            for (uint8_t b : bytes_of(text, at, kReadSize)) vt.process_byte(b);
            send_read(tx, vt.finish_read(), actions);
            while (rx.try_recv()) {}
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
        VtProcessor vt;
        std::vector<styled_line::StyledLine> kept;
        kept.reserve(100000);
        size_t text_bytes = 0;
        const size_t before = heap_in_use();
        for (size_t at = 0; kept.size() < 100000 && at < text.size(); at += kReadSize) {
            vt.process(bytes_of(text, at, kReadSize));
            for (Decoded& item : vt.finish_read()) {
                if (auto* l = tavrin_core::get_if<Decoded::Line>(item)) {
                    text_bytes += l->line.text().size();
                    kept.push_back(std::move(l->line));
                }
            }
        }
        const size_t after = heap_in_use();
        state.counters["text_bytes_per_line"] = double(text_bytes) / double(kept.size());
        state.counters["heap_bytes_per_line"] =
            double(after - before - kept.capacity() * sizeof(kept[0])) / double(kept.size());
        state.counters["overhead_bytes_per_line"] =
            state.counters["heap_bytes_per_line"] - state.counters["text_bytes_per_line"];
    }
}
BENCHMARK(BM_LineMemoryOverhead)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
