/*
 * Fills in the fields that tests vary and leaves the others at their defaults, so a whole area can
 * be nested in one expression: exits go into a room, rooms into an area. Strings and vectors are
 * taken by value and moved into the records.
 */
#pragma once
// Small builders of map records for the map model tests.

#include <optional>
#include <string>

#include "map/src/models/records.h"

namespace tavrin_map::models::fixtures {

inline AreaId area_id(uint8_t n) {
    AreaId id;
    // The first byte separates area ids from the exit ids below, which use 0xe0; the last tells
    // one area from another.
    id.bytes[0] = 0xa0;
    id.bytes[15] = n;
    return id;
}

inline Exit exit(uint8_t id, ExitDirection from, std::optional<AreaId> to_area, std::optional<RoomNumber> to_room,
                 std::optional<ExitDirection> to_direction = std::nullopt) {
    Exit e;
    e.id.bytes[0] = 0xe0;
    e.id.bytes[15] = id;
    e.from_direction = from;
    e.to_area_id = to_area;
    e.to_room_number = to_room;
    e.to_direction = to_direction;
    e.weight = 1;
    return e;
}

inline RoomWithDetails room(RoomNumber n, std::string title = "Room", std::string description = "", int32_t level = 0,
                            std::vector<Exit> exits = {}) {
    RoomWithDetails r;
    r.room_number = n;
    r.title = std::move(title);
    r.description = std::move(description);
    r.level = level;
    // The position follows from the number: room 3 sits at (3, -3), so rooms with different small
    // numbers do not share a spot.
    r.x = static_cast<float>(n);
    r.y = static_cast<float>(-n);
    r.exits = std::move(exits);
    return r;
}

inline AreaWithDetails area(AreaId id, std::vector<RoomWithDetails> rooms, int64_t rev = 1) {
    AreaWithDetails a;
    a.area.id = id;
    a.area.name = "Area";
    a.area.rev = rev;
    a.rooms = std::move(rooms);
    return a;
}

}  // namespace tavrin_map::models::fixtures
