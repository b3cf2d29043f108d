#pragma once
// The map view's widget: paints the view (map_view/draw.h), turns mouse and
// wheel events into messages (map_view/canvas_input.h), and while the camera
// glides sends a frame tick about every 16 ms; an idle canvas runs no timer.
// Built once; `sync` takes the state after each update and repaints when what
// it shows changed. Until the first sync it shows nothing and ignores input.

#include <QTimer>
#include <QWidget>

#include <cstdint>
#include <optional>

#include "platform/gui/src/send.h"
#include "ui/src/components/map_view.h"
#include "ui/src/components/map_view/canvas_input.h"

namespace tavrin_ui::components::map_view {

class Canvas : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kFrameInterval{16};

    explicit Canvas(gui::Send<Message> send, QWidget* parent = nullptr);

    void sync(const MapView& view);

    // The camera's frame driver runs only while the camera moves.
    bool is_animating() const { return frame_timer_.isActive(); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void handle(QEvent* event, const CanvasEvent& canvas_event, QPointF cursor);

    std::optional<MapView> shown_;
    uint64_t shown_atlas_version_ = 0;
    gui::Send<Message> send_;
    CanvasState canvas_state_;
    QTimer frame_timer_;
};

}  // namespace tavrin_ui::components::map_view
