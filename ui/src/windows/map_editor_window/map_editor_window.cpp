/*
 * Routes messages into the map view and keeps the caption's state beside it. A new location sets
 * the area before going to the view; a wrapped view message is passed straight on. Both paths end
 * in one step that records a hover change and wraps the view's task, so its messages return
 * through update.
 */
#include "ui/src/windows/map_editor_window/map_editor_window.h"

namespace tavrin_ui::windows::map_editor_window {

namespace {

AreaId first_loaded_area(const MapReader& mapper) {
    auto atlas = mapper.atlas();
    return atlas->areas.empty() ? AreaId{} : atlas->areas.begin()->first;
}

}  // namespace

// Relies on declaration order: mapper takes over mapper_ before the view is built from it, and
// area_id reads the finished view.
MapEditorWindow::MapEditorWindow(MapReader mapper_)
    : mapper(std::move(mapper_)), map_view(mapper, first_loaded_area(mapper)), area_id(map_view.area_id) {}

gui::Task<Message> MapEditorWindow::update(Message message) {
    return std::visit(
        [&]<class M>(M& m) -> gui::Task<Message> {
            if constexpr (std::is_same_v<M, Message::SetCurrentLocation>) {
                area_id = m.area_id;
                return after_map_view_update(
                    map_view.update(components::map_view::Message::SetCurrentLocation{m.area_id, m.room_number}));
            } else {
                // A message kind added without its own branch stops compilation here.
                static_assert(std::is_same_v<M, Message::MapViewMessage>);
                return after_map_view_update(map_view.update(std::move(m.message)));
            }
        },
        message.value);
}

gui::Task<Message> MapEditorWindow::after_map_view_update(components::map_view::Update update) {
    if (update.event) {
        std::visit([&](components::map_view::Event::HoveredRoomChanged& changed) { hovered_room = changed.room; },
                   update.event->value);
    }
    return std::move(update.task).map([](components::map_view::Message m) {
        return Message{Message::MapViewMessage{std::move(m)}};
    });
}

}  // namespace tavrin_ui::windows::map_editor_window
