/*
 * Connects Qt to the map view. Mouse and wheel events are translated and passed, with the last
 * synced view, to handle_canvas_event, and the resulting message leaves through `send_`. The
 * canvas does not change its copy of the view: a new state arrives only through sync, which also
 * starts and stops the timer that drives the camera.
 */
#include "ui/src/components/map_view/canvas.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "ui/src/components/map_view/draw.h"

namespace tavrin_ui::components::map_view {

namespace {

MouseButton button_of(Qt::MouseButton button) {
    switch (button) {
        case Qt::LeftButton: return MouseButton::Left;
        case Qt::RightButton: return MouseButton::Right;
        case Qt::MiddleButton: return MouseButton::Middle;
        default: return MouseButton::Other;
    }
}

// One wheel notch (120 eighths of a degree) is one line; touchpads give pixels.
float wheel_lines_or_pixels(const QWheelEvent& event) {
    if (!event.pixelDelta().isNull()) return float(event.pixelDelta().y());
    return float(event.angleDelta().y()) / 120.0f;
}

// The hovered room is left out because drawing does not use it, so a hover change alone needs no
// repaint.
bool shows_differently(const MapView& a, const MapView& b) {
    return a.camera.value() != b.camera.value() || a.scale != b.scale || a.area_id != b.area_id ||
           a.player_location != b.player_location;
}

}  // namespace

Canvas::Canvas(gui::Send<Message> send, QWidget* parent) : QWidget(parent), send_(std::move(send)) {
    // Without tracking, Qt reports moves only while a button is held, and hovering would never
    // find a room.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    frame_timer_.setInterval(kFrameInterval);
    connect(&frame_timer_, &QTimer::timeout, this,
            [this] { send_(Message::UpdateTranslation{gui::Spring::FrameTick{gui::Spring::Clock::now()}}); });
}

void Canvas::sync(const MapView& view) {
    // Read before the snapshot is, so that a change in between costs a repaint, never a miss.
    uint64_t atlas_version = view.mapper.atlas_version();
    if (!shown_ || shows_differently(view, *shown_) || atlas_version != shown_atlas_version_) update();
    shown_ = view;
    shown_atlas_version_ = atlas_version;
    // Starting a running timer would restart its interval, so frequent syncs could keep putting
    // off the next tick.
    if (view.camera.is_animating() && !frame_timer_.isActive()) frame_timer_.start();
    if (!view.camera.is_animating()) frame_timer_.stop();
}

void Canvas::paintEvent(QPaintEvent*) {
    if (!shown_) return;
    QPainter painter(this);
    draw(painter, *shown_, size());
}

void Canvas::handle(QEvent* event, const CanvasEvent& canvas_event, QPointF cursor) {
    if (!shown_) return;
    // Event positions are relative to this widget, so the bounds start at (0, 0).
    CanvasBounds bounds{{0, 0}, {float(width()), float(height())}};
    auto action =
        handle_canvas_event(*shown_, canvas_state_, canvas_event, bounds, Vec2{float(cursor.x()), float(cursor.y())});
    // Qt offers an ignored mouse or wheel event to the parent widget; only a captured one stops
    // here.
    event->setAccepted(action && action->captured);
    if (!action) return;
    if (action->message) send_(std::move(*action->message));
    if (action->redraw) update();
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    handle(event, CanvasEvent::ButtonPressed{button_of(event->button())}, event->position());
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    handle(event, CanvasEvent::ButtonReleased{button_of(event->button())}, event->position());
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    handle(event, CanvasEvent::CursorMoved{}, event->position());
}

void Canvas::wheelEvent(QWheelEvent* event) {
    handle(event, CanvasEvent::WheelScrolled{wheel_lines_or_pixels(*event)}, event->position());
}

}  // namespace tavrin_ui::components::map_view
