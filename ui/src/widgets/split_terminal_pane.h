#pragma once
// The output area of a session pane: the scroll-back buffer with a 12-pixel
// scroll bar. While the player follows the output one terminal pane shows the
// newest lines; scrolled back, the area splits into the older output at an
// absolute line (it stays put while output arrives) and a live tail of at most
// 200 pixels. A selection may run from one part into the other; Copy copies it
// while the last left press in the window went into this area, even when the
// input line has the keyboard focus.
//
// UI thread only. Reads the pane's buffer and shares its selection; lays out
// lazily (before a paint or an event that needs it), so a burst of output costs
// one layout and one paint per frame.

#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/src/terminal_buffer.h"
#include "ui/src/widgets/split_terminal_pane/scroll_bar.h"
#include "ui/src/widgets/split_terminal_pane/terminal_pane.h"

namespace tavrin_ui::widgets::split_terminal_pane {

using tavrin_core::terminal_buffer::Selection;
using tavrin_core::terminal_buffer::TerminalBuffer;

inline constexpr qreal kLiveTailHeight = 200;

struct State {
    float page = 0;      // lines per page
    float position = 0;  // the line at the bottom of the scroll-back part
    bool scrolled_back = false;
};

// The bar for `held` of `total` lines.
scroll_bar::ScrollBar scroll_bar_element(size_t held, uint64_t total, const State& state);
// Moves to position `p` (to the newest line while everything fits one page).
void scroll_to(State& state, uint64_t total, float p);
// Applies a wheel delta (lines, or pixels at ten per line and at most one line
// per event); positive goes towards older lines.
void scroll_by(State& state, size_t held, uint64_t total, float delta, bool in_pixels);

class SplitTerminalPane : public QWidget {
public:
    SplitTerminalPane(std::shared_ptr<const TerminalBuffer> buffer, std::shared_ptr<Selection> selection,
                      QWidget* parent = nullptr);

    // Called on a left press in the area (the pane becomes the active one).
    void set_on_press(std::function<void()> on_press) { on_press_ = std::move(on_press); }
    // The buffer or the selection changed: lay out again before the next paint.
    void invalidate();

    const State& state() const { return state_; }
    const terminal_pane::TerminalPane& scrollback_pane() const { return scrollback_; }
    const terminal_pane::TerminalPane& live_pane() const { return live_; }
    QRectF scrollback_bounds() const { return scrollback_bounds_; }
    QRectF live_bounds() const { return live_bounds_; }
    QRectF thumb() const { return bar_state_.thumb.translated(bar_bounds_.topLeft()); }
    // The selected text, lines joined by "\n".
    std::string selected_text() const;
    // Lays out now if anything changed.
    void ensure_layout();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    scroll_bar::ScrollBar bar() const;
    // The line at the bottom of the scroll-back part.
    uint64_t scrollback_anchor() const;
    // Copy while one of the panes holds the last press; true when it did.
    bool copy_if_focused();

    std::shared_ptr<const TerminalBuffer> buffer_;
    std::shared_ptr<Selection> selection_;
    std::function<void()> on_press_;
    State state_;
    terminal_pane::TerminalPane scrollback_;
    terminal_pane::TerminalPane live_;
    scroll_bar::State bar_state_;
    QRectF scrollback_bounds_, live_bounds_, bar_bounds_;
    bool layout_dirty_ = true;
};

}  // namespace tavrin_ui::widgets::split_terminal_pane
