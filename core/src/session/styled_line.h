#pragma once
// One line of session output: its text, its colour runs and, for lines from the
// server, the raw text as received; and the colour model of session text: the
// eight ANSI colours, true colours and the session's own role colours, each with
// one fixed display colour.
//
// A line is a handle to one immutable heap block that holds all three parts, so
// making a line costs one allocation and copying it only a reference count;
// lines pass between threads freely.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

#include "core/src/tagged_union.h"

namespace tavrin_core::session::styled_line {

enum class AnsiColor : uint8_t { Black, Red, Green, Yellow, Blue, Magenta, Cyan, White };

// A colour in single-precision red, green, blue and alpha, each 0 to 1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba&) const = default;
};

struct Color {
    // One of the eight ANSI colours, normal or bright.
    struct Ansi {
        AnsiColor color = AnsiColor::White;
        bool bold = false;
        bool operator==(const Ansi&) const = default;
    };
    struct Rgb {
        uint8_t r = 0, g = 0, b = 0;
        bool operator==(const Rgb&) const = default;
    };
    // Text the session echoes itself.
    struct Echo {
        bool operator==(const Echo&) const = default;
    };
    struct Output {
        bool operator==(const Output&) const = default;
    };
    // Warnings and errors shown in the session.
    struct Warn {
        bool operator==(const Warn&) const = default;
    };
    // The background of ordinary text: nothing is painted.
    struct DefaultBackground {
        bool operator==(const DefaultBackground&) const = default;
    };

    using Value = std::variant<Ansi, Rgb, Echo, Output, Warn, DefaultBackground>;
    Value value;

    constexpr Color() = default;  // Ansi { White, bold false }
    TAVRIN_TAGGED_UNION(Color)
    bool operator==(const Color&) const = default;

    Rgba display_color() const;
};

std::string_view ansi_color_name(AnsiColor color);
// `Ansi { color: Red, bold: true }`, `Rgb { r: 1, g: 2, b: 3 }`, `Echo`, ...
std::string debug_string(const Color& color);

struct Style {
    Color fg = Color::Ansi{AnsiColor::White, false};
    Color bg = Color::DefaultBackground{};
    bool operator==(const Style&) const = default;
};

// The style of server text before any colour is set, and of lines without runs.
inline constexpr Style default_style() {
    return Style{};
}

// One colour run: bytes [begin_pos, end_pos) of the line's text.
struct VtSpan {
    Style style;
    size_t begin_pos = 0;
    size_t end_pos = 0;
    bool operator==(const VtSpan&) const = default;
};

class StyledLine {
public:
    // The empty line: no text, no runs, no raw text; holds no block.
    StyledLine() = default;
    // `spans` in order of begin_pos, within the text, on character boundaries,
    // without overlaps; `raw` as received from the server (escape sequences kept,
    // CR and LF removed), absent for lines the session makes itself.
    StyledLine(std::string_view text, std::span<const VtSpan> spans,
               std::optional<std::string_view> raw = std::nullopt);
    StyledLine(std::string_view text, std::initializer_list<VtSpan> spans,
               std::optional<std::string_view> raw = std::nullopt)
        : StyledLine(text, std::span<const VtSpan>(spans.begin(), spans.size()), raw) {}

    StyledLine(const StyledLine& other) noexcept : block_(other.block_) { retain(); }
    StyledLine(StyledLine&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
    StyledLine& operator=(StyledLine other) noexcept {
        std::swap(block_, other.block_);
        return *this;
    }
    ~StyledLine() { release(block_); }

    std::string_view text() const;
    std::span<const VtSpan> spans() const;
    std::optional<std::string_view> raw() const;

    // Same text, runs and raw text.
    bool operator==(const StyledLine& other) const;
    // The very same line (the same block), not only an equal one.
    bool same_line(const StyledLine& other) const { return block_ == other.block_; }

    // The session's own lines: one run over the whole text in the Echo (or Warn)
    // colour on the default background, no raw text.
    static StyledLine from_echo_str(std::string_view text);
    static StyledLine from_warn_str(std::string_view text);

    // A new line in which bytes [start, end) of `line` are replaced by `str` in
    // `style`. Offsets are clamped to the text and moved back to the start of the
    // character they fall into; an end before the start makes it an insertion at
    // the start.
    static StyledLine insert(const StyledLine& line, std::string_view str, size_t start, size_t end,
                             const Style& style);

    // Joins `rest` on: its text, its runs (moved past this text) and its raw text
    // (a line without raw text takes the other's). A block is shared, so this
    // handle normally moves to a new block with room to grow; the block grows in
    // place instead when it has room and is held by no more than `holders`
    // handles, all of them the caller's, who vouches that nothing reads the line
    // through them meanwhile. A long line joined piece by piece so costs time
    // linear in its length.
    void append(const StyledLine& rest, long holders = 1);

    // Handles to this line's block (0 for the empty line).
    long use_count() const;

private:
    struct Block;
    static Block* allocate(size_t span_capacity, size_t text_capacity, size_t raw_capacity);
    // A block whose parts are memory mappings; `grow_mapped` gives them room.
    static Block* allocate_mapped(size_t span_capacity, size_t text_capacity, size_t raw_capacity);
    static void grow_mapped(Block* block, size_t span_need, size_t text_need, size_t raw_need);
    void retain() const;
    static void release(Block* block);
    static void destroy(Block* block);

    Block* block_ = nullptr;
};

// The header, then the runs, the text and the raw text, each with room for
// `*_capacity` of its items; only a line made by joining has room to spare.
// A line joined past kMappedBytes keeps its three parts in memory mappings of
// their own instead, which grow without copying (the pages move), so a line of
// any length grows in time linear in what is added. Defined here so that
// reading a line is inlined where lines are read.
struct StyledLine::Block {
    static constexpr size_t kMappedBytes = size_t{1} << 20;

    std::atomic<long> refs{1};
    size_t span_count = 0, span_capacity = 0;
    size_t text_size = 0, text_capacity = 0;
    size_t raw_size = 0, raw_capacity = 0;
    bool has_raw = false;
    // The raw text is the text's first raw_text_size bytes (text without escape
    // sequences, maybe followed by the session's own): not stored twice.
    bool raw_is_text = false;
    size_t raw_text_size = 0;
    bool mapped = false;
    VtSpan* span_data = nullptr;
    char* text_data = nullptr;
    char* raw_data = nullptr;

    VtSpan* spans() { return span_data; }
    char* text() { return text_data; }
    char* raw() { return raw_data; }

    void add_spans(std::span<const VtSpan> more, size_t shift);
    void add_text(std::string_view more);
    void add_raw(std::string_view more);
};

inline std::string_view StyledLine::text() const {
    return block_ ? std::string_view(block_->text(), block_->text_size) : std::string_view();
}

inline std::span<const VtSpan> StyledLine::spans() const {
    return block_ ? std::span<const VtSpan>(block_->spans(), block_->span_count) : std::span<const VtSpan>();
}

inline std::optional<std::string_view> StyledLine::raw() const {
    if (!block_ || !block_->has_raw) return std::nullopt;
    if (block_->raw_is_text) return std::string_view(block_->text(), block_->raw_text_size);
    return std::string_view(block_->raw(), block_->raw_size);
}

inline long StyledLine::use_count() const {
    return block_ ? block_->refs.load(std::memory_order_relaxed) : 0;
}

inline void StyledLine::retain() const {
    if (block_) block_->refs.fetch_add(1, std::memory_order_relaxed);
}

inline void StyledLine::release(Block* block) {
    if (block && block->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) destroy(block);
}

// Clamps `offset` to the text and moves it back to the first byte of the
// character it falls into, so that it always lies on a character boundary.
size_t snap_to_char_boundary(std::string_view text, size_t offset);

// `StyledLine { text: "..", spans: [VtSpan { .. }], raw: Some("..") }`
std::string debug_string(const Style& style);
std::string debug_string(const StyledLine& line);

}  // namespace tavrin_core::session::styled_line
