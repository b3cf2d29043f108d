#pragma once
// Pointer input on the map view's canvas, without Qt: the widget turns its mouse
// and wheel events into `CanvasEvent`s and applies the returned action (send the
// message, accept or pass the event on, repaint).

#include <optional>
#include <variant>

#include "core/src/tagged_union.h"
#include "map/src/models/area_cache.h"
#include "ui/src/components/map_view.h"

namespace tavrin_ui::components::map_view {

// Kept by the canvas widget; starts not dragging.
struct CanvasState {
    bool dragging = false;
    Vec2 drag_start_camera;
    Vec2 drag_start_cursor;  // relative to the canvas top-left
};

enum class MouseButton { Left, Right, Middle, Other };

struct CanvasEvent {
    struct ButtonPressed {
        MouseButton button;
    };
    struct ButtonReleased {
        MouseButton button;
    };
    struct CursorMoved {};
    struct CursorEntered {};
    struct CursorLeft {};
    // Vertical wheel delta in lines or in pixels (touchpads), both taken as is;
    // positive is away from the user.
    struct WheelScrolled {
        float y = 0;
    };
    using Value = std::variant<ButtonPressed, ButtonReleased, CursorMoved, CursorEntered, CursorLeft, WheelScrolled>;
    Value value;

    TAVRIN_TAGGED_UNION(CanvasEvent)
};

struct CanvasBounds {
    Vec2 top_left;
    Vec2 size;

    // Left and top edges inside, right and bottom edges outside.
    bool contains(Vec2 p) const {
        return p.x >= top_left.x && p.y >= top_left.y && p.x < top_left.x + size.x && p.y < top_left.y + size.y;
    }
};

struct CanvasAction {
    std::optional<Message> message;
    bool captured = false;  // a captured event is not offered to other widgets
    bool redraw = false;    // repaint on the next frame
};

// What one input event does, given the view, the drag state, the canvas bounds and
// the cursor (in the same coordinates as the bounds; absent when unavailable).
// Nothing when the event does not concern the canvas.
std::optional<CanvasAction> handle_canvas_event(const MapView& view, CanvasState& state, const CanvasEvent& event,
                                                const CanvasBounds& bounds, std::optional<Vec2> cursor);

// The first room of the area, in list order and of any level, whose square of
// half-size 0.25 strictly contains map point `w`; null when none does.
tavrin_map::models::RoomCachePtr room_at(const tavrin_map::models::AreaCache& area, Vec2 w);

}  // namespace tavrin_ui::components::map_view
