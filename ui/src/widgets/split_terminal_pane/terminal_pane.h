#pragma once
// Lines of a terminal buffer drawn bottom-up, each one wrapped paragraph of
// coloured text, with a selection in buffer coordinates (absolute line, byte
// offset). A TerminalPane is not a widget of its own: the split pane owns two
// and hands them its events, so a drag can run from one into the other.
//
// UI thread only. Layout shapes just the rows that fit and reuses the
// paragraphs of unchanged lines. A line of ordinary length is shaped and
// wrapped whole; a longer one is wrapped from character cell widths, piece by
// piece from its end, and only its rows on screen are shaped, so the work of a
// layout is bounded by the pane's size whatever the length of its lines.
//
// Rows run left to right. A line that holds right-to-left text or direction
// controls has each of its runs laid out as a bidirectional isolate, so such
// text is ordered within its own run and never reorders another (a command
// echoed after a prompt); a line without them is shaped exactly as it reads.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "core/src/terminal_buffer.h"

class QPainter;

namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane {

using tavrin_core::terminal_buffer::BufferLine;
using tavrin_core::terminal_buffer::DisplaySpans;
using tavrin_core::terminal_buffer::Selection;
using tavrin_core::terminal_buffer::SelectionPoint;
using tavrin_core::terminal_buffer::TerminalBuffer;

inline constexpr int kLineHeight = 20;
inline constexpr int kFontSize = 16;
// Lines up to this many bytes are shaped and wrapped whole by the text layout
// (whose cost grows faster than the length of an unbroken line); longer lines
// are wrapped from cell widths in pieces of kWrapPieceBytes, each piece
// starting a row, so a resize rewraps only the pieces on screen.
inline constexpr size_t kWholeLineBytes = 4096;
inline constexpr size_t kWrapPieceBytes = 65536;

// "Geist Mono" at 16 pixels.
const QFont& terminal_font();

// Columns a character takes on the monospace grid: 2 for wide characters, 0
// for combining marks and other zero-width characters, 1 for the rest.
int cell_width(char32_t c);

// Where the rows of text[from, to) start when `columns` cells fit a row: a row
// breaks after white space where it can, anywhere else where it must; white
// space never starts a wrap; the first start is `from`.
std::vector<size_t> wrap_rows(std::string_view text, size_t from, size_t to, int columns);

// The part of a line a selection covers; no end means to the end of the line.
struct SelectionRange {
    size_t start = 0;
    std::optional<size_t> end;
    bool operator==(const SelectionRange&) const = default;
};

// The selection range of line `number`, if the selection reaches it.
std::optional<SelectionRange> selection_range(const Selection& selection, uint64_t number);

// What a layout did, for telling its cost.
struct LayoutWork {
    size_t rows_shaped = 0;    // rows handed to the text layout
    size_t bytes_wrapped = 0;  // bytes of long lines wrapped from cell widths
};

// One laid-out line: the rows of a short line, or the last rows of a long one.
class ParagraphCache {
public:
    // Lays the line out for `width`; of a long line, the rows from its end that
    // fill `height` (all of a short line).
    ParagraphCache(uint64_t line_number, const BufferLine& line, qreal width, qreal height, LayoutWork& work);
    ParagraphCache(ParagraphCache&&) = default;
    ParagraphCache& operator=(ParagraphCache&&) = default;

    // Whether this paragraph was made from the line as it is now.
    bool reusable_for(const BufferLine& line) const;
    // Wraps again when the width grew past, or fell below what the text needs
    // (a long line: when the columns changed or fewer rows than `height` are laid out).
    void fit(const BufferLine& line, qreal width, qreal height, LayoutWork& work);
    // The bytes of `text` (the line's) to highlight, snapped to characters and
    // clamped to the line.
    void select(std::optional<SelectionRange> range, std::string_view text);

    uint64_t line_number() const { return line_number_; }
    // Rows laid out × 20: every row of a short line, the last rows of a long one.
    int height() const { return row_count_ * kLineHeight; }
    // Draws the rows that meet `clip` with the paragraph's top left at `top_left`.
    void draw(QPainter& painter, QPointF top_left, const QRectF& clip) const;
    // The byte offset at `point` (relative to the paragraph's top left).
    std::optional<size_t> hit_test(QPointF point) const;

private:
    // Shaped text: a whole short line, or one row of a long one.
    struct Block {
        int first_row = 0;
        std::unique_ptr<QTextLayout> layout;
        // Line byte offset of each UTF-16 unit, and one past the end.
        std::vector<size_t> byte_at;
        // UTF-16 end of each span piece in the block.
        std::vector<int> span_ends;
        // UTF-16 ranges with a background colour of their own.
        struct Background {
            int from, to;
            QColor color;
        };
        std::vector<Background> backgrounds;

        int utf16_at(size_t byte) const;
    };

    void build(const DisplaySpans& spans, qreal width, qreal height, LayoutWork& work);
    void wrap_whole(qreal width);
    // Shapes text[from, to): wrapped by the text layout, or as one row of `row_width`.
    Block shape(const DisplaySpans& spans, size_t from, size_t to, int first_row, std::optional<qreal> row_width) const;
    // Fills [from, to) (UTF-16 of `block`) row by row, 20 px high.
    void fill(QPainter& painter, const Block& block, QPointF at, int from, int to, const QColor& color) const;

    uint64_t line_number_;
    // The render cache it was made from (not held: the buffer grows it in place)
    // and the line's length then.
    std::weak_ptr<const DisplaySpans> source_;
    size_t text_size_ = 0;
    bool long_ = false;
    std::vector<Block> blocks_;
    int row_count_ = 0;
    // Short line: the width it was wrapped for and its widest row.
    qreal width_ = 0;
    qreal widest_row_ = 0;
    // Long line: the columns its rows were wrapped for; whether they reach its start.
    int columns_ = 0;
    bool from_start_ = false;
    // Highlighted bytes.
    std::optional<std::pair<size_t, size_t>> selected_;
};

class TerminalPane {
public:
    // Lays out the lines that fit `size`, ending at `anchor` (absent: the newest line).
    void layout(const TerminalBuffer& buffer, const Selection& selection, std::optional<uint64_t> anchor, QSizeF size);
    // Draws the laid-out lines into `bounds`, bottom-up, cut to `clip`.
    void draw(QPainter& painter, const QRectF& bounds, const QRectF& clip) const;
    // The selection point under `point` (relative to the pane's top left).
    std::optional<SelectionPoint> hit_test(QPointF point, qreal height) const;

    // Events, `pos` in the coordinates of `bounds`. Each returns whether it
    // changed the selection (the owner then lays out again and repaints).
    bool press(Selection& selection, QPointF pos, const QRectF& bounds);
    bool move(Selection& selection, QPointF pos, const QRectF& bounds) const;
    static bool release(Selection& selection);

    // The last left press went inside this pane: Copy belongs to it.
    bool focused() const { return focused_; }
    void set_focused(bool focused) { focused_ = focused; }
    uint64_t last_line() const { return last_line_; }
    const std::vector<ParagraphCache>& cache() const { return cache_; }
    // The work of the last layout.
    const LayoutWork& last_work() const { return work_; }

private:
    std::vector<ParagraphCache> cache_;  // newest line first
    uint64_t last_line_ = 0;
    bool focused_ = false;
    LayoutWork work_;
};

}  // namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane
