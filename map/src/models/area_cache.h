#pragma once
// The immutable snapshot of one area: its rooms (shared room snapshots) as a
// list and by number, and the connections the map view draws between rooms.

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

#include "map/src/models/ids.h"
#include "map/src/models/map_error.h"
#include "map/src/models/records.h"
#include "map/src/models/room_cache.h"

namespace tavrin_map::models {

// The far end of a drawn connection.
struct RoomConnectionEnd {
    // The exit names no destination area.
    struct Unconnected {
        bool operator==(const Unconnected&) const = default;
    };
    // Another area, or a room of this area that cannot be found.
    struct OtherArea {
        AreaId area_id;
        bool operator==(const OtherArea&) const = default;
    };
    // A room of this area on another level.
    struct OtherLevel {
        RoomCachePtr room;
        ExitDirection to_direction = ExitDirection::Other;
        int32_t level = 0;
        float x = 0;
        float y = 0;
        bool operator==(const OtherLevel&) const = default;
    };
    // A room of this area on the same level.
    struct SameLevel {
        RoomCachePtr room;
        ExitDirection to_direction = ExitDirection::Other;
        float x = 0;
        float y = 0;
        bool operator==(const SameLevel&) const = default;
    };
    using Kind = std::variant<Unconnected, OtherArea, OtherLevel, SameLevel>;
};

struct RoomConnection {
    RoomCachePtr room;
    RoomConnectionEnd::Kind end;
    int32_t level = 0;
    float x = 0;
    float y = 0;
    ExitDirection from_direction = ExitDirection::North;
    bool is_two_way = false;

    bool operator==(const RoomConnection&) const = default;
};

using RoomsByNumber = std::unordered_map<RoomNumber, RoomCachePtr>;

struct AreaCache;
using AreaCachePtr = std::shared_ptr<const AreaCache>;

struct AreaCache {
    std::string name;
    RoomsByNumber rooms_by_number;
    std::vector<RoomCachePtr> rooms;  // record order; a replaced or added room moves to the end
    std::vector<RoomConnection> room_connections;
    std::unordered_map<std::string, std::string> properties;
    std::vector<Label> labels;
    std::vector<Shape> shapes;
    AreaId id;
    int64_t rev = 0;
    RoomNumber max_room_number = 0;  // 0 when the area has no rooms

    static AreaCache new_with_area(AreaWithDetails area);

    // The drawable connections of an area's rooms. Rooms are visited in the
    // map's order, so which end of a two-way pair a line starts from is not
    // fixed.
    static std::vector<RoomConnection> build_room_connections(const AreaId& area_id, const RoomsByNumber& rooms);

    RoomCachePtr get_room(RoomNumber room_number) const;
    AreaCache clone() const { return *this; }

    // A new snapshot with `room` under `room_number` (replacing any room of
    // that number, which leaves the list), `rev` one higher.
    AreaCache upsert_room_cache(RoomNumber room_number, RoomCachePtr room) const;

    // A new snapshot whose room `room_number` holds `exit` at the end of its
    // exit list (replacing an exit of the same id). RoomNotFound when the
    // area has no such room.
    std::expected<AreaCache, MapError> upsert_exit(RoomNumber room_number, ExitCache exit) const;
};

}  // namespace tavrin_map::models
