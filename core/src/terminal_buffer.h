#pragma once
// The scroll-back of a session pane: a bounded ring of lines with absolute,
// 1-based line numbers that never change, a gagged flag per line, and a partial
// last line that later text joins. Lives on the user interface thread.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/styled_line.h"
#include "core/src/tagged_union.h"

namespace tavrin_core::terminal_buffer {

using session::runtime::line_operation::LineOperation;
using session::styled_line::Rgba;
using session::styled_line::StyledLine;

// A display colour in 8-bit channels. Every display colour of a session style is
// a whole number of 255ths, so nothing is lost against the float form.
struct Rgba8 {
    uint8_t r = 0, g = 0, b = 0, a = 0;
    bool operator==(const Rgba8&) const = default;
    static Rgba8 from(const Rgba& c);
};

// One run of a line as the view draws it: its text, the text colour and the
// background (transparent for ordinary text).
struct DisplaySpan {
    std::string_view text;  // points into the line held by the owning DisplaySpans
    Rgba8 color;
    Rgba8 background;
};

// The render cache of one line: one display span per run, in the line's order.
// Holds the line its texts point into, so a view may keep it after the buffer
// line has changed.
struct DisplaySpans {
    StyledLine line;
    std::vector<DisplaySpan> spans;
};

struct BufferLine {
    BufferLine() = default;
    explicit BufferLine(StyledLine line, bool gagged = false) : line(std::move(line)), gagged(gagged) {}

    StyledLine line;
    bool gagged = false;

    // The render cache, made when first asked for (a view asks for the lines it
    // shows), so the lines nobody looks at cost only themselves. Like the buffer,
    // used on one thread.
    std::shared_ptr<const DisplaySpans> spans() const;

    static BufferLine from(StyledLine line) { return BufferLine(std::move(line)); }

private:
    friend class TerminalBuffer;
    mutable std::shared_ptr<DisplaySpans> spans_;
};

// A position in the buffer: an absolute line number and a byte offset into that
// line's text.
struct SelectionPoint {
    uint64_t line = 0;
    size_t offset = 0;
    auto operator<=>(const SelectionPoint&) const = default;
};

// The text selection of a pane; the range from start to end is half-open.
struct Selection {
    struct None {};
    // A drag is under way; `anchor` is where it began.
    struct Selecting {
        SelectionPoint anchor, start, end;
    };
    struct Selected {
        SelectionPoint start, end;
    };

    using Value = std::variant<None, Selecting, Selected>;
    Value value;

    Selection() = default;
    TAVRIN_TAGGED_UNION(Selection)

    // Start and end of a selection being made or made; nothing without one.
    std::optional<std::pair<SelectionPoint, SelectionPoint>> bounds() const {
        if (auto* s = std::get_if<Selecting>(&value)) return std::pair{s->start, s->end};
        if (auto* s = std::get_if<Selected>(&value)) return std::pair{s->start, s->end};
        return std::nullopt;
    }
};

class TerminalBuffer {
public:
    // The pane's scroll-back size.
    static constexpr size_t kPaneMaxLines = 10000;

    explicit TerminalBuffer(size_t max_lines);

    // Adds the line as a new line, or joins it onto the last line while that is open.
    void append(StyledLine line);
    // Closes the last line: the next append starts a new one.
    void ensure_new_line() { last_line_complete_ = true; }
    // The open last line's final `shown_bytes` give way to `line` (to nothing when
    // absent); an open line left empty then goes, and its number with it. Without
    // an open line, `line` is appended. The line is kept as given when it replaces
    // the whole open line (a long line is not copied).
    void replace_open_line(size_t shown_bytes, std::optional<StyledLine> line);
    // Applies the operation to line `line_number` if it is still held.
    void perform_line_operation(uint64_t line_number, const LineOperation& operation);
    // The selected text, lines joined by "\n"; nothing without a selection or
    // when its end lies before its start. Lines no longer held are left out;
    // columns are clamped to their line and moved to a character boundary.
    std::optional<std::string> selected_text(const Selection& selection) const;

    size_t max_lines() const { return max_lines_; }
    // How many lines were ever started: the newest line's number.
    uint64_t total_lines() const { return total_lines_; }
    bool last_line_complete() const { return last_line_complete_; }
    // How many lines are held, and the held line at `index` (0 = oldest).
    size_t size() const { return count_; }
    const BufferLine& operator[](size_t index) const { return ring_[(head_ + index) % ring_.size()]; }
    // The number of the oldest line held (total_lines() + 1 when empty).
    uint64_t first_line_number() const { return total_lines_ - count_ + 1; }
    // Line `number`, if it is held.
    const BufferLine* line(uint64_t number) const;

private:
    BufferLine* mutable_line(uint64_t number);
    BufferLine& last() { return ring_[(head_ + count_ - 1) % ring_.size()]; }
    void push(BufferLine line);
    // Joins `rest` onto the open last line. The line grows in place while nobody
    // else holds it or its render cache, so a long line arriving in pieces costs
    // time linear in its length.
    void join_onto_last(BufferLine& last, const StyledLine& rest);

    std::vector<BufferLine> ring_;  // all room reserved up front
    size_t head_ = 0;               // position of the oldest line
    size_t count_ = 0;
    size_t max_lines_;
    uint64_t total_lines_ = 0;
    bool last_line_complete_ = false;
};

}  // namespace tavrin_core::terminal_buffer
