#pragma once
// The map editor window: the map of one session's map store.

#include <optional>
#include <variant>

#include "map/src/mapper.h"
#include "map/src/models/ids.h"

namespace tavrin_ui::windows::map_editor_window {

struct Message {
    // The player's position on the map changed (any session's).
    struct SetCurrentLocation {
        tavrin_map::models::AreaId area_id;
        std::optional<tavrin_map::models::RoomNumber> room_number;
    };

    std::variant<SetCurrentLocation> value;
};

class MapEditorWindow {
public:
    explicit MapEditorWindow(tavrin_map::mapper::Mapper map_store) : mapper(std::move(map_store)) {}

    // Starts no task.
    void update(Message message);

    tavrin_map::mapper::Mapper mapper;
    std::optional<Message::SetCurrentLocation> current_location;
};

}  // namespace tavrin_ui::windows::map_editor_window
