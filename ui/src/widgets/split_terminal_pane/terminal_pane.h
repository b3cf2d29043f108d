#pragma once
// Lines of a terminal buffer drawn bottom-up, each one wrapped paragraph of
// coloured text, with a selection in buffer coordinates (absolute line, byte
// offset). A TerminalPane is not a widget of its own: the split pane owns two
// and hands them its events, so a drag can run from one into the other.
//
// UI thread only. Layout shapes just the lines that fit and reuses the
// paragraphs of unchanged lines; the UTF-8 to UTF-16 mapping is made once per
// laid-out line.

#include <QFont>
#include <QPointF>
#include <QRectF>
#include <QTextLayout>

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "core/src/terminal_buffer.h"
#include "ui/src/widgets/split_terminal_pane/terminal_pane/spans.h"

class QPainter;

namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane {

using tavrin_core::terminal_buffer::BufferLine;
using tavrin_core::terminal_buffer::Selection;
using tavrin_core::terminal_buffer::SelectionPoint;
using tavrin_core::terminal_buffer::TerminalBuffer;

inline constexpr int kLineHeight = 20;
inline constexpr int kFontSize = 16;

// "Geist Mono" at 16 pixels.
const QFont& terminal_font();

// The part of a line a selection covers; no end means to the end of the line.
struct SelectionRange {
    size_t start = 0;
    std::optional<size_t> end;
    bool operator==(const SelectionRange&) const = default;
};

// The selection range of line `number`, if the selection reaches it.
std::optional<SelectionRange> selection_range(const Selection& selection, uint64_t number);

// One laid-out line.
class ParagraphCache {
public:
    ParagraphCache(uint64_t line_number, std::shared_ptr<const tavrin_core::terminal_buffer::DisplaySpans> spans,
                   std::optional<SelectionRange> range, qreal width);
    ParagraphCache(ParagraphCache&&) = default;
    ParagraphCache& operator=(ParagraphCache&&) = default;

    // Whether this paragraph can stand for the line as it is now.
    bool reusable_for(const BufferLine& line, const std::optional<SelectionRange>& range) const;
    // Wraps again when the width grew past, or fell below what the text needs.
    void fit(qreal width);

    uint64_t line_number() const { return line_number_; }
    int height() const { return layout_->lineCount() * kLineHeight; }
    void draw(QPainter& painter, QPointF top_left) const;
    // The byte offset at `point` (relative to the paragraph's top left).
    std::optional<size_t> hit_test(QPointF point) const;

    size_t byte_offset(int utf16) const;
    int utf16_offset(size_t byte) const;

private:
    void wrap(qreal width);

    uint64_t line_number_;
    std::optional<SelectionRange> range_;
    spans::Spans spans_;
    std::unique_ptr<QTextLayout> layout_;
    // Byte offset of each UTF-16 unit of the paragraph's text, and one past the end.
    std::vector<uint32_t> byte_at_;
    // UTF-16 end of each span in use.
    std::vector<int> span_ends_;
    qreal width_ = 0;
    qreal widest_row_ = 0;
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

private:
    std::vector<ParagraphCache> cache_;  // newest line first
    uint64_t last_line_ = 0;
    bool focused_ = false;
};

}  // namespace tavrin_ui::widgets::split_terminal_pane::terminal_pane
