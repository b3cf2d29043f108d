/*
 * Decides what a pointer event does to the map view and returns it as an action; the drag state is
 * the only thing changed here. A right press records the camera and the cursor, and later moves
 * compute the camera from that record until a release ends the drag, even outside the bounds.
 * Without a drag, a move looks up the room under the pointer.
 */
#include "ui/src/components/map_view/canvas_input.h"

#include <algorithm>

namespace tavrin_ui::components::map_view {

namespace {

constexpr float kRoomHalfSize = 0.25f;

CanvasAction on_wheel(const MapView& view, float y, const CanvasBounds& bounds, Vec2 cursor) {
    bool zooms = (y < 0 && view.scale > kMinScale) || (y > 0 && view.scale < kMaxScale);
    // At a scale limit, or with no vertical delta, nothing changes, but the event is still
    // captured so that no parent widget scrolls.
    if (!zooms) return {.captured = true};
    // At scale 40, y = 1 gives 44 and y = -1 gives 36. A y of -10 or less makes the factor zero or
    // negative, which the clamp turns into kMinScale.
    float scale = std::clamp(view.scale * (y / 10 + 1), kMinScale, kMaxScale);
    Vec2 centre = bounds.top_left + bounds.size / 2;
    // Over the old scale squared rather than old × new: the point under the
    // cursor drifts slightly with each step.
    Vec2 offset = view.camera.target() - (cursor - centre) * ((scale - view.scale) / (view.scale * view.scale));
    return {.message = Message::Scaled{scale, offset}, .captured = true};
}

CanvasAction on_cursor_moved(const MapView& view, const CanvasState& state, const CanvasBounds& bounds, Vec2 p) {
    if (state.dragging)
        return {.message = Message::Translated{state.drag_start_camera + (p - state.drag_start_cursor) / view.scale},
                .captured = true};
    std::optional<RoomKey> hit;
    auto atlas = view.mapper.atlas();
    if (auto area = atlas->areas.find(view.area_id); area != atlas->areas.end()) {
        // Uses the camera's current value, not its target, so the hit matches what is on screen
        // during a glide.
        Vec2 w = canvas_to_map(p, bounds.size, view.scale, view.camera.value());
        if (auto room = room_at(*area->second, w)) hit = RoomKey{view.area_id, room->room_number};
    }
    if (hit != view.hovered_room && (hit || view.hovered_room)) return {.message = Message::SetHoveredRoom{hit}};
    return {.redraw = true};
}

}  // namespace

tavrin_map::models::RoomCachePtr room_at(const tavrin_map::models::AreaCache& area, Vec2 w) {
    auto hit = std::ranges::find_if(area.rooms, [&](const auto& room) {
        return room->x - kRoomHalfSize < w.x && w.x < room->x + kRoomHalfSize && room->y - kRoomHalfSize < w.y &&
               w.y < room->y + kRoomHalfSize;
    });
    return hit == area.rooms.end() ? nullptr : *hit;
}

std::optional<CanvasAction> handle_canvas_event(const MapView& view, CanvasState& state, const CanvasEvent& event,
                                                const CanvasBounds& bounds, std::optional<Vec2> cursor) {
    // A release anywhere ends a drag.
    if (std::holds_alternative<CanvasEvent::ButtonReleased>(event.value)) state.dragging = false;
    if (!cursor || !bounds.contains(*cursor)) return std::nullopt;
    Vec2 p = *cursor - bounds.top_left;
    return std::visit(
        [&]<class E>(const E& e) -> std::optional<CanvasAction> {
            if constexpr (std::is_same_v<E, CanvasEvent::WheelScrolled>) {
                return on_wheel(view, e.y, bounds, *cursor);
            } else if constexpr (std::is_same_v<E, CanvasEvent::ButtonPressed>) {
                // Records where the camera is now, so grabbing a gliding map does not make it
                // jump.
                if (e.button == MouseButton::Right) state = {true, view.camera.value(), p};
                return CanvasAction{.captured = true, .redraw = true};
            } else if constexpr (std::is_same_v<E, CanvasEvent::CursorMoved>) {
                return on_cursor_moved(view, state, bounds, p);
            } else {
                return std::nullopt;
            }
        },
        event.value);
}

}  // namespace tavrin_ui::components::map_view
