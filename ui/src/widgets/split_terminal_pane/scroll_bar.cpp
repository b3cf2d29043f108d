/*
 * Converts between line positions and thumb pixels, and tracks a thumb drag. thumb_rect() maps a
 * position to a rectangle that the caller stores in the state; press(), drag() and draw() work
 * from that stored rectangle, and drag() applies the inverse mapping.
 */
#include "ui/src/widgets/split_terminal_pane/scroll_bar.h"

#include <QPainter>

#include <algorithm>

#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"

namespace tavrin_ui::widgets::split_terminal_pane::scroll_bar {

QRectF thumb_rect(const ScrollBar& bar, qreal height) {
    const float range = bar.max - bar.min;
    // The floor of 1 avoids dividing by zero when no lines are held.
    const qreal share = std::clamp<qreal>(bar.page / std::max(range, 1.0f), 0, 1);
    // A bar shorter than the minimum thumb height is filled by the thumb, which leaves no travel.
    const qreal thumb_height = std::max(share * height, std::min<qreal>(height, kMinThumbHeight));
    const qreal travel = height - thumb_height;
    qreal top = range > 0 ? (bar.position - bar.min) / range * travel : 0;
    // A position before the oldest held line would put the thumb above the bar.
    top = std::clamp<qreal>(top, 0, std::max<qreal>(travel, 0));
    return QRectF(0, top, kWidth, thumb_height);
}

bool press(State& state, QPointF pos, const QRectF& bounds) {
    const QRectF thumb = state.thumb.translated(bounds.topLeft());
    if (!thumb.contains(pos)) return false;
    state.dragging = true;
    // Remembering where the thumb was gripped keeps it from jumping to the pointer on the first
    // move.
    state.grab_offset = static_cast<float>(pos.y() - thumb.top());
    return true;
}

std::optional<float> drag(const State& state, const ScrollBar& bar, QPointF pos, const QRectF& bounds) {
    if (!state.dragging) return std::nullopt;
    const qreal travel = bounds.height() - state.thumb.height();
    const qreal y = std::clamp<qreal>(pos.y() - state.grab_offset - bounds.top(), 0, std::max<qreal>(travel, 0));
    return bar.min + (bar.max - bar.min) * static_cast<float>(y / std::max<qreal>(travel, 1));
}

bool release(State& state) {
    return std::exchange(state.dragging, false);
}

void draw(QPainter& painter, const State& state, const QRectF& bounds) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(state.hovered || state.dragging ? 0.2 : 0.1);
    painter.setBrush(tavrin_theme::qt::color(tavrin_theme::builtins::colors::kScrollbackThumb));
    painter.drawRoundedRect(state.thumb.translated(bounds.topLeft()), 3, 3);
    painter.restore();
}

}  // namespace tavrin_ui::widgets::split_terminal_pane::scroll_bar
