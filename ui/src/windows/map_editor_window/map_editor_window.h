#pragma once
// The map editor window: one session's map store shown by a map view, with a
// caption naming the area and, while the pointer rests on a room, that room.
// Plain state on the UI thread, kept by the application per window id. It
// follows the player: the application hands it every location any session
// reports. The snapshot is read through the `MapReader` whenever it is needed;
// nothing tells the window that the map changed.

#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

#include "core/src/tagged_union.h"
#include "platform/gui/src/task.h"
#include "ui/src/components/map_view.h"

namespace tavrin_ui::windows::map_editor_window {

using components::map_view::AreaId;
using components::map_view::MapReader;
using components::map_view::MapView;
using components::map_view::RoomKey;
using components::map_view::RoomNumber;

struct Message {
    struct MapViewMessage {
        components::map_view::Message message;
    };
    struct SetCurrentLocation {
        AreaId area_id;
        std::optional<RoomNumber> room_number;
    };

    using Value = std::variant<MapViewMessage, SetCurrentLocation>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

struct MapEditorWindow {
    MapReader mapper;
    MapView map_view;
    std::optional<RoomKey> hovered_room;
    AreaId area_id;  // the caption's area; always the view's

    // Shows one of the loaded areas (whichever the map yields first), or the
    // nil area when none is loaded yet.
    explicit MapEditorWindow(MapReader mapper);

    // Every message kind is handled here by name; the window asks nothing of
    // the application, so there is no event.
    gui::Task<Message> update(Message message);

private:
    // Takes what the view asked for and returns its task as the window's.
    gui::Task<Message> after_map_view_update(components::map_view::Update update);
};

}  // namespace tavrin_ui::windows::map_editor_window
