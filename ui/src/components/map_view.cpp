/*
 * Applies one message at a time to the map view's state and returns what the owner has to know. A
 * new player location gives the camera a target to glide to, while drags and zooms settle it
 * directly so that the map follows the pointer.
 */
#include "ui/src/components/map_view.h"

namespace tavrin_ui::components::map_view {

MapView::MapView(MapReader mapper_, AreaId area_id_)
    : mapper(std::move(mapper_)), camera({0, 0}, kCameraResponse, gui::Spring::Clock::now()), area_id(area_id_) {}

Update MapView::update(Message message) {
    auto now = gui::Spring::Clock::now();
    return std::visit(
        [&]<class M>(M& m) -> Update {
            if constexpr (std::is_same_v<M, Message::SetCurrentLocation>) {
                // Set before the room is looked up, so the view changes area even when the room is
                // absent or unknown. A player location kept from another area then draws no
                // marker.
                area_id = m.area_id;
                if (!m.room_number) {
                    player_location.reset();
                    return {};
                }
                RoomKey key{m.area_id, *m.room_number};
                // An unknown room leaves the player and the camera where they were.
                if (auto room = mapper.atlas()->rooms_by_key.find(key)) {
                    player_location = key;
                    camera.set_target({-room->x, -room->y}, now);
                }
            } else if constexpr (std::is_same_v<M, Message::Translated>) {
                camera.settle_at(m.offset);
            } else if constexpr (std::is_same_v<M, Message::Scaled>) {
                scale = m.scale;
                if (m.offset) camera.settle_at(*m.offset);
            } else if constexpr (std::is_same_v<M, Message::SetHoveredRoom>) {
                hovered_room = m.room;
                return {gui::Task<Message>::none(), Event::HoveredRoomChanged{m.room}};
            } else {
                // A message kind added to the variant fails to compile here until it has a branch
                // of its own.
                static_assert(std::is_same_v<M, Message::UpdateTranslation>);
                camera.apply(m.event, now);
            }
            return {};
        },
        message.value);
}

}  // namespace tavrin_ui::components::map_view
