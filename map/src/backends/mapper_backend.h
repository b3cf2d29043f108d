#pragma once
// The server side of the map store: the operations that read and write areas,
// rooms, exits, labels, shapes and properties on the map service.
//
// Each operation blocks the calling thread until the service has answered (or
// the request has failed or timed out) and gives the success value or a
// `MapError`. Implementations are shared between threads and called
// concurrently: the session thread and the store's sync worker use the same
// backend at the same time.

#include "map/src/models/ids.h"
#include "map/src/models/map_error.h"
#include "map/src/models/records.h"
#include "map/src/models/updates.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavrin_map::backends {

template <typename T>
using MapResult = std::expected<T, models::MapError>;

class MapperBackend {
public:
    virtual ~MapperBackend() = default;

    virtual MapResult<models::Area> create_area(std::string name, std::optional<models::AtlasId> atlas_id) const = 0;
    virtual MapResult<std::vector<models::Area>> list_areas() const = 0;
    virtual MapResult<models::AreaWithDetails> get_area(const models::AreaId& area_id) const = 0;
    virtual MapResult<void> update_area(const models::AreaId& area_id, models::AreaUpdates updates) const = 0;
    virtual MapResult<void> delete_area(const models::AreaId& area_id) const = 0;
    virtual MapResult<void> set_area_property(const models::AreaId& area_id, std::string_view name,
                                              std::string_view value) const = 0;
    virtual MapResult<void> delete_area_property(const models::AreaId& area_id, std::string_view name) const = 0;
    virtual MapResult<models::Room> update_room(const models::RoomKey& room, models::RoomUpdates updates) const = 0;
    virtual MapResult<void> delete_room(const models::RoomKey& room) const = 0;
    virtual MapResult<void> set_room_property(const models::RoomKey& room, std::string_view name,
                                              std::string_view value) const = 0;
    virtual MapResult<void> delete_room_property(const models::RoomKey& room, std::string_view name) const = 0;
    virtual MapResult<models::Exit> create_room_exit(const models::RoomKey& room, models::ExitArgs args) const = 0;
    virtual MapResult<void> update_exit(const models::AreaId& area_id, const models::ExitId& exit_id,
                                        models::ExitUpdates updates) const = 0;
    virtual MapResult<void> delete_exit(const models::AreaId& area_id, const models::ExitId& exit_id) const = 0;
    virtual MapResult<models::Label> create_label(const models::AreaId& area_id, models::LabelArgs args) const = 0;
    virtual MapResult<void> update_label(const models::AreaId& area_id, const models::LabelId& label_id,
                                         models::LabelUpdates updates) const = 0;
    virtual MapResult<void> delete_label(const models::AreaId& area_id, const models::LabelId& label_id) const = 0;
    virtual MapResult<models::Shape> create_shape(const models::AreaId& area_id, models::ShapeArgs args) const = 0;
    virtual MapResult<void> update_shape(const models::AreaId& area_id, const models::ShapeId& shape_id,
                                         models::ShapeUpdates updates) const = 0;
    virtual MapResult<void> delete_shape(const models::AreaId& area_id, const models::ShapeId& shape_id) const = 0;
};

}  // namespace tavrin_map::backends
