#include "ui/src/windows/map_editor_window/map_editor_window.h"

namespace tavrin_ui::windows::map_editor_window {

namespace {

AreaId first_loaded_area(const MapReader& mapper) {
    auto atlas = mapper.atlas();
    return atlas->areas.empty() ? AreaId{} : atlas->areas.begin()->first;
}

}  // namespace

MapEditorWindow::MapEditorWindow(MapReader mapper_)
    : mapper(std::move(mapper_)), map_view(mapper, first_loaded_area(mapper)), area_id(map_view.area_id) {}

void MapEditorWindow::update(Message message) {
    std::visit(
        [&]<class M>(M& m) {
            if constexpr (std::is_same_v<M, Message::SetCurrentLocation>) {
                area_id = m.area_id;
                map_view.update(components::map_view::Message::SetPlayerLocation{m.area_id, m.room_number});
            } else {
                static_assert(std::is_same_v<M, Message::MapViewMessage>);
                auto event = map_view.update(std::move(m.message));
                if (!event) return;
                std::visit(
                    [&](components::map_view::Event::HoveredRoomChanged& changed) { hovered_room = changed.room; },
                    event->value);
            }
        },
        message.value);
}

}  // namespace tavrin_ui::windows::map_editor_window
