#pragma once
// The immutable snapshot of every loaded area, with the room indexes that
// make searches by text, by visible exits and by room key one lookup.

#include <memory>
#include <unordered_map>

#include "map/src/models/area_cache.h"
#include "map/src/models/ids.h"
#include "map/src/models/records.h"
#include "map/src/models/room_graph.h"
#include "map/src/models/room_index.h"

namespace tavrin_map::models {

using AreaMap = std::unordered_map<AreaId, AreaCachePtr>;

struct AtlasCache;
using AtlasCachePtr = std::shared_ptr<const AtlasCache>;

struct AtlasCache {
    AreaMap areas;
    // (visible exits, title CR LF description) -> rooms
    RoomListIndex<room_index::ExitsAndSearchKey> rooms_by_title_description_and_visible_exits;
    // title CR LF description -> rooms
    RoomListIndex<room_index::SearchKey> rooms_by_title_and_description;
    RoomListIndex<room_index::Title> rooms_by_title;
    RoomListIndex<room_index::Description> rooms_by_description;
    // (area id, room number) -> the room its area holds under that number
    RoomKeyIndex rooms_by_key;

    // An atlas of these areas with every index built. The list indexes hold
    // the rooms area by area, each area's rooms in the order of its list.
    static AtlasCache new_with_areas(AreaMap areas);

    // A new atlas with `area` under `area_id`, added or replacing. Only the
    // index entries of rooms that differ between the old and the new area
    // are changed; rooms shared by both keep their entries.
    AtlasCache insert_area(const AreaId& area_id, AreaCachePtr area) const;

    // The atlas once the service has created an area: an empty area snapshot
    // for it added (or replacing one of the same id).
    static AtlasCachePtr with_created_area(const AtlasCachePtr& atlas, const Area& area);

    // The atlas once the service has created an exit of room `room_number` in
    // area `area_id`. The same atlas when that area or room is not loaded.
    static AtlasCachePtr with_created_exit(const AtlasCachePtr& atlas, const AreaId& area_id, RoomNumber room_number,
                                           const Exit& exit);

    // The dense graph of the rooms for path searches, built on the first
    // call and shared by later ones (from any thread). A copy of the atlas
    // starts without one; `areas` must not change once it is built.
    const RoomGraph& room_graph() const { return room_graph_.get(areas); }

private:
    void add_rooms(const AreaId& area_id, std::span<const RoomCachePtr> rooms);
    void remove_rooms(const AreaId& area_id, std::span<const RoomCachePtr> rooms);

    RoomGraphCache room_graph_;
};

}  // namespace tavrin_map::models
