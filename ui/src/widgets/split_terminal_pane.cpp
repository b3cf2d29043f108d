/*
 * Shows a terminal buffer as one following pane or, once scrolled back, as an older part above a
 * live tail, with a scroll bar on the right. Wheel and thumb drags change `state_`, and
 * invalidate() marks the layout stale; ensure_layout() then derives the pane bounds, the page size
 * and the thumb from it. Painting and mouse handling read those derived values, so they call
 * ensure_layout() first. Both panes work on one shared selection, and an application-wide event
 * filter decides when Copy belongs to this area.
 */
#include "ui/src/widgets/split_terminal_pane.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace tavrin_ui::widgets::split_terminal_pane {

namespace {
// C with Ctrl held copies, whatever other modifiers are held with it.
bool is_copy_key(const QKeyEvent& key) {
    return key.key() == Qt::Key_C && key.modifiers().testFlag(Qt::ControlModifier);
}
}  // namespace

// With 100 of 250 lines held the bar runs from 150 to 250. While following, `state.position` may
// be out of date, so the newest line is passed in its place.
scroll_bar::ScrollBar scroll_bar_element(size_t held, uint64_t total, const State& state) {
    const auto max = static_cast<float>(total);
    return scroll_bar::ScrollBar{max - static_cast<float>(held), max, state.page,
                                 state.scrolled_back ? state.position : max};
}

// With 30 lines in total and a page of 40 the position becomes 30 whatever `p` is, which ends the
// split. Reaching the newest line by dragging ends it too.
void scroll_to(State& state, uint64_t total, float p) {
    const auto newest = static_cast<float>(total);
    state.position = newest < state.page ? newest : p;
    state.scrolled_back = state.position < newest;
}

void scroll_by(State& state, size_t held, uint64_t total, float delta, bool in_pixels) {
    const auto newest = static_cast<float>(total);
    // The stored position does not move while output arrives in following mode, so the first step
    // back has to start from the newest line.
    if (!state.scrolled_back) state.position = newest;
    // From position 250, a delta of 3 lines gives 247; a delta of 4 pixels gives 249.6, and one of
    // 30 pixels gives 249.
    if (!in_pixels)
        state.position -= delta;
    else if (std::abs(delta) <= 10)
        state.position -= delta / 10;
    else
        state.position -= std::copysign(1.0f, delta);
    // With 100 of 250 lines held the position stays within 150 to 250. Stopping at the upper end
    // makes the next line resume following.
    state.position = std::clamp(state.position, newest - static_cast<float>(held), newest);
    state.scrolled_back = state.position < newest;
}

SplitTerminalPane::SplitTerminalPane(std::shared_ptr<const TerminalBuffer> buffer, std::shared_ptr<Selection> selection,
                                     QWidget* parent)
    : QWidget(parent), buffer_(std::move(buffer)), selection_(std::move(selection)) {
    // Hover and the cursor shape depend on moves that arrive with no button held.
    setMouseTracking(true);
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Copy and presses elsewhere are seen window-wide.
    qApp->installEventFilter(this);
}

void SplitTerminalPane::invalidate() {
    layout_dirty_ = true;
    update();
}

scroll_bar::ScrollBar SplitTerminalPane::bar() const {
    return scroll_bar_element(buffer_->size(), buffer_->total_lines(), state_);
}

void SplitTerminalPane::ensure_layout() {
    if (!layout_dirty_) return;
    // Cleared before the work, so it describes the layout about to be made; any later change must
    // go through invalidate() or resizeEvent() to be noticed.
    layout_dirty_ = false;
    const qreal W = width(), H = height();
    const qreal w = std::max<qreal>(W - scroll_bar::kWidth, 0);
    if (state_.scrolled_back) {
        // At a height of 500 the tail takes 200 and the older part 300. At 150 the tail takes the
        // full height and the older part is empty.
        const qreal tail = std::min(H, kLiveTailHeight);
        const qreal upper = std::max<qreal>(H - tail, 0);
        live_.layout(*buffer_, *selection_, std::nullopt, QSizeF(w, tail));
        scrollback_.layout(*buffer_, *selection_, scrollback_anchor(), QSizeF(w, upper));
        scrollback_bounds_ = QRectF(0, 0, w, upper);
        live_bounds_ = QRectF(0, upper, w, tail);
    } else {
        live_.layout(*buffer_, *selection_, std::nullopt, QSizeF(w, H));
        // Anchor 0 names no line, so this empties the pane's cache. Its zero-height bounds contain
        // no point, so the next left press here also drops its focus.
        scrollback_.layout(*buffer_, *selection_, 0, QSizeF(w, 0));
        scrollback_bounds_ = QRectF(0, 0, w, 0);
        live_bounds_ = QRectF(0, 0, w, H);
    }
    // The page is measured over the full height, also while split. It must be set before bar()
    // reads it for the thumb below.
    state_.page = static_cast<float>(H / terminal_pane::kLineHeight);
    bar_bounds_ = QRectF(w, 0, W - w, H);
    bar_state_.thumb = scroll_bar::thumb_rect(bar(), H);
}

uint64_t SplitTerminalPane::scrollback_anchor() const {
    const auto line = static_cast<uint64_t>(std::floor(std::max(state_.position, 0.0f)));
    // The top of the range (total - held) names the line before the oldest held
    // one: show the oldest instead of nothing. A position left before the range
    // by lines that have gone since shows nothing until the next scroll.
    const auto oldest_position = static_cast<float>(buffer_->total_lines() - buffer_->size());
    if (state_.position >= oldest_position) return std::max(line, buffer_->first_line_number());
    return line;
}

std::string SplitTerminalPane::selected_text() const {
    return buffer_->selected_text(*selection_).value_or("");
}

void SplitTerminalPane::paintEvent(QPaintEvent* event) {
    ensure_layout();
    QPainter painter(this);
    const QRectF clip = event->rect();
    if (state_.scrolled_back) scrollback_.draw(painter, scrollback_bounds_, clip);
    live_.draw(painter, live_bounds_, clip);
    // Drawn last, with the thumb that ensure_layout() computed above.
    scroll_bar::draw(painter, bar_state_, bar_bounds_);
}

void SplitTerminalPane::resizeEvent(QResizeEvent*) {
    // No update() is needed, since Qt repaints a widget after it is resized.
    layout_dirty_ = true;
}

void SplitTerminalPane::wheelEvent(QWheelEvent* event) {
    // A device without pixel deltas reports angles instead; one standard wheel step of 120 units
    // becomes a delta of one line.
    const bool in_pixels = !event->pixelDelta().isNull();
    const float delta =
        in_pixels ? static_cast<float>(event->pixelDelta().y())
                  : static_cast<float>(event->angleDelta().y()) / static_cast<float>(QWheelEvent::DefaultDeltasPerStep);
    scroll_by(state_, buffer_->size(), buffer_->total_lines(), delta, in_pixels);
    invalidate();
    event->accept();
}

void SplitTerminalPane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    ensure_layout();
    const QPointF pos = event->position();
    // Both panes must see the press, because each sets or clears its own focus by whether the
    // point is inside its bounds. `|=` does not short-circuit, so the second call runs even after
    // the first has hit.
    bool selection_changed = scrollback_.press(*selection_, pos, scrollback_bounds_);
    selection_changed |= live_.press(*selection_, pos, live_bounds_);
    if (scroll_bar::press(bar_state_, pos, bar_bounds_)) update();
    if (selection_changed) invalidate();
    if (on_press_) on_press_();
}

void SplitTerminalPane::mouseMoveEvent(QMouseEvent* event) {
    ensure_layout();
    const QPointF pos = event->position();
    bool selection_changed = false;
    // Either pane may supply the moving end, which is how a drag begun in one part continues into
    // the other.
    if (event->buttons() & Qt::LeftButton) {
        selection_changed = scrollback_.move(*selection_, pos, scrollback_bounds_);
        selection_changed |= live_.move(*selection_, pos, live_bounds_);
    }
    if (auto position = scroll_bar::drag(bar_state_, bar(), pos, bar_bounds_)) {
        scroll_to(state_, buffer_->total_lines(), *position);
        // A new scroll position needs a new layout just as a changed selection does, so it shares
        // the flag.
        selection_changed = true;
    }
    const bool hovered = thumb().contains(pos);
    if (hovered != bar_state_.hovered) {
        bar_state_.hovered = hovered;
        update();
    }
    setCursor(scrollback_bounds_.contains(pos) || live_bounds_.contains(pos) ? Qt::IBeamCursor : Qt::ArrowCursor);
    if (selection_changed) invalidate();
}

void SplitTerminalPane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    if (terminal_pane::TerminalPane::release(*selection_)) invalidate();
    if (scroll_bar::release(bar_state_)) update();
}

void SplitTerminalPane::leaveEvent(QEvent*) {
    // No more moves arrive once the pointer has left, so the hover must be cleared here.
    if (bar_state_.hovered) {
        bar_state_.hovered = false;
        update();
    }
}

bool SplitTerminalPane::copy_if_focused() {
    if (!scrollback_.focused() && !live_.focused()) return false;
    // Only the pane pressed last copies; an empty selection leaves the clipboard alone.
    if (auto text = selected_text(); !text.empty()) QApplication::clipboard()->setText(QString::fromStdString(text));
    // True even when nothing was selected: eventFilter() then swallows the key, and a focused
    // input line does not act on it as well.
    return true;
}

bool SplitTerminalPane::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sits on the application, so it also sees events of other windows and of objects
    // that are not widgets; those pass untouched.
    if (!widget || widget->window() != window()) return false;
    if (event->type() == QEvent::MouseButtonPress) {
        auto* press = static_cast<QMouseEvent*>(event);
        // A press anywhere else in the window takes Copy away from this area.
        if (press->button() == Qt::LeftButton && !rect().contains(mapFromGlobal(press->globalPosition().toPoint()))) {
            scrollback_.set_focused(false);
            live_.set_focused(false);
        }
    } else if (event->type() == QEvent::KeyPress && is_copy_key(*static_cast<QKeyEvent*>(event))) {
        return copy_if_focused();
    }
    // Presses that only move the focus still reach the widget they were meant for.
    return false;
}

}  // namespace tavrin_ui::widgets::split_terminal_pane
