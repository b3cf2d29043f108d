#pragma once
// Small maps for the map view and map editor tests: rooms and exits written
// compactly, built into snapshots, and a real map store (on the cloud map
// stand-in) holding them.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "map/src/backends/cloud.h"
#include "map/src/mapper.h"
#include "map/src/models/atlas_cache.h"
#include "test_support/src/cloud_map_standin.h"

namespace tavrin_test::map {

using tavrin_map::mapper::Mapper;
using tavrin_map::mapper::MapReader;
using tavrin_map::models::AreaId;
using tavrin_map::models::AtlasCache;
using tavrin_map::models::AtlasCachePtr;
using tavrin_map::models::Exit;
using tavrin_map::models::ExitDirection;
using tavrin_map::models::RoomKey;
using tavrin_map::models::RoomNumber;
using tavrin_map::models::RoomWithDetails;

// Distinct ids, the same in every run.
inline AreaId test_area_id(uint8_t n) {
    AreaId id;
    id.bytes[0] = 0xa7;
    id.bytes[15] = n;
    return id;
}

inline Exit exit_to(ExitDirection from, std::optional<AreaId> area, std::optional<RoomNumber> room,
                    std::optional<ExitDirection> to = std::nullopt) {
    static uint32_t next_id = 0;
    Exit exit;
    ++next_id;
    std::memcpy(exit.id.bytes.data(), &next_id, sizeof next_id);
    exit.from_direction = from;
    exit.to_area_id = area;
    exit.to_room_number = room;
    exit.to_direction = to;
    return exit;
}

inline RoomWithDetails room(RoomNumber number, float x, float y, std::string color = "", std::vector<Exit> exits = {},
                            int32_t level = 0) {
    RoomWithDetails r;
    r.room_number = number;
    r.title = "Room " + std::to_string(number);
    r.description = "Description of room " + std::to_string(number) + ".";
    r.x = x;
    r.y = y;
    r.level = level;
    r.color = std::move(color);
    r.exits = std::move(exits);
    return r;
}

struct AreaSpec {
    AreaId id;
    std::string name;
    std::vector<RoomWithDetails> rooms;
};

inline AtlasCachePtr build_atlas(std::vector<AreaSpec> areas) {
    tavrin_map::models::AreaMap map;
    for (auto& spec : areas) {
        tavrin_map::models::AreaWithDetails details;
        details.area.id = spec.id;
        details.area.name = spec.name;
        details.rooms = std::move(spec.rooms);
        map.emplace(spec.id, std::make_shared<const tavrin_map::models::AreaCache>(
                                 tavrin_map::models::AreaCache::new_with_area(std::move(details))));
    }
    return std::make_shared<const AtlasCache>(AtlasCache::new_with_areas(std::move(map)));
}

// A session's map store whose snapshot the test sets directly.
class MapStore {
public:
    MapStore() : mapper_(std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin_.base_url(), "test-key")) {}

    // What the views read of it.
    MapReader mapper() const { return mapper_.reader(); }
    void set_atlas(AtlasCachePtr atlas) {
        mapper_->update_atlas([&](const AtlasCachePtr&) { return atlas; });
    }

private:
    CloudMapStandin standin_;
    Mapper mapper_;
};

}  // namespace tavrin_test::map
