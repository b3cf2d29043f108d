#pragma once
// The map view: one area of a session's map store, the player's room, the room
// under the pointer, the zoom scale and a spring-animated camera. Plain state
// owned by the map editor window, which forwards this view's messages to
// `update` and takes what it returns. The map snapshot is read through the
// `MapReader` (without locking) on every update, input event and draw; nothing
// tells the view that the map changed. UI thread only.
//
// Coordinates are map units, y growing southward. A map point w shows at
// canvas centre + scale × (w + camera), so a camera of (−x, −y) centres (x, y).

#include <chrono>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/tagged_union.h"
#include "map/src/mapper/reader.h"
#include "map/src/models/ids.h"
#include "platform/gui/src/spring.h"
#include "platform/gui/src/task.h"

namespace tavrin_ui::components::map_view {

using gui::Vec2;
using tavrin_map::mapper::MapReader;
using tavrin_map::models::AreaId;
using tavrin_map::models::RoomKey;
using tavrin_map::models::RoomNumber;

inline constexpr float kDefaultScale = 40.0f;
inline constexpr float kMinScale = 2.0f;
inline constexpr float kMaxScale = 200.0f;
inline constexpr std::chrono::milliseconds kCameraResponse{200};

struct Message {
    struct SetCurrentLocation {
        AreaId area_id;
        std::optional<RoomNumber> room_number;
    };
    // A right-button drag moved the camera here.
    struct Translated {
        Vec2 offset;
    };
    // The wheel zoomed; the camera settles at `offset` when given.
    struct Scaled {
        float scale = kDefaultScale;
        std::optional<Vec2> offset;
    };
    struct SetHoveredRoom {
        std::optional<RoomKey> room;
    };
    // From the camera's frame driver, or any other camera event.
    struct UpdateTranslation {
        gui::Spring::Event event;
    };

    using Value = std::variant<SetCurrentLocation, Translated, Scaled, SetHoveredRoom, UpdateTranslation>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

// What the view tells its owner.
struct Event {
    struct HoveredRoomChanged {
        std::optional<RoomKey> room;
    };
    using Value = std::variant<HoveredRoomChanged>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

struct Update {
    gui::Task<Message> task;
    std::optional<Event> event;
};

struct MapView {
    MapReader mapper;
    gui::Spring camera;
    std::optional<RoomKey> player_location;
    std::optional<RoomKey> hovered_room;
    AreaId area_id;
    float scale = kDefaultScale;

    // Camera at rest at (0, 0), no player location, nothing hovered.
    MapView(MapReader mapper, AreaId area_id);

    // Every message kind is handled here by name. The view starts no work, so
    // the task is empty; a change of the hovered room goes to the owner.
    Update update(Message message);
};

// The map point under `p`, a point relative to the canvas top-left.
inline Vec2 canvas_to_map(Vec2 p, Vec2 canvas_size, float scale, Vec2 camera) {
    return (p - canvas_size / 2) / scale - camera;
}

}  // namespace tavrin_ui::components::map_view
