#pragma once
// The split pane's scroll bar: a thumb only (no track, no click-to-jump), dragged
// to move the scroll-back position over the held lines.

#include <QRectF>

#include <optional>

class QPainter;

namespace tavrin_ui::widgets::split_terminal_pane::scroll_bar {

inline constexpr qreal kWidth = 12;
inline constexpr qreal kMinThumbHeight = 32;

// The values a bar shows, as absolute line numbers.
struct ScrollBar {
    float min = 0;       // total - held
    float max = 0;       // total
    float page = 0;      // lines per page
    float position = 0;  // the scroll-back position, or total while following
};

struct State {
    bool dragging = false;
    float grab_offset = 0;  // pointer distance below the thumb's top when the drag began
    bool hovered = false;
    QRectF thumb;  // relative to the bar
};

// The thumb within a bar of `height`; always inside the bar, also while the
// position lies before the oldest held line.
QRectF thumb_rect(const ScrollBar& bar, qreal height);

// Events, `pos` in the coordinates of `bounds` (the bar's place).
// A left press inside the thumb starts a drag; true when it did.
bool press(State& state, QPointF pos, const QRectF& bounds);
// While dragging: the position the pointer asks for.
std::optional<float> drag(const State& state, const ScrollBar& bar, QPointF pos, const QRectF& bounds);
// Ends a drag; true when one was under way.
bool release(State& state);

// A white rounded thumb, brighter while hovered or dragged.
void draw(QPainter& painter, const State& state, const QRectF& bounds);

}  // namespace tavrin_ui::widgets::split_terminal_pane::scroll_bar
