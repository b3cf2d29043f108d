#include "map/src/models/atlas_cache.h"

#include <unordered_map>

namespace tavrin_map::models {

void AtlasCache::add_rooms(const AreaId& area_id, std::span<const RoomCachePtr> rooms) {
    for (const RoomCachePtr& room : rooms) {
        rooms_by_title_description_and_visible_exits.add(area_id, room);
        rooms_by_title_and_description.add(area_id, room);
        rooms_by_title.add(area_id, room);
        rooms_by_description.add(area_id, room);
        rooms_by_key.insert_or_assign(RoomKey{area_id, room->room_number}, room);
    }
}

void AtlasCache::remove_rooms(const AreaId& area_id, std::span<const RoomCachePtr> rooms) {
    for (const RoomCachePtr& room : rooms) {
        rooms_by_title_description_and_visible_exits.remove(area_id, room.get());
        rooms_by_title_and_description.remove(area_id, room.get());
        rooms_by_title.remove(area_id, room.get());
        rooms_by_description.remove(area_id, room.get());
        rooms_by_key.erase(RoomKey{area_id, room->room_number});
    }
}

AtlasCache AtlasCache::new_with_areas(AreaMap areas) {
    AtlasCache out;
    out.areas = std::move(areas);
    for (const auto& [area_id, area] : out.areas) out.add_rooms(area_id, area->rooms);
    return out;
}

AtlasCache AtlasCache::insert_area(const AreaId& area_id, AreaCachePtr area) const {
    AtlasCache out = *this;
    auto it = out.areas.find(area_id);
    AreaCachePtr old = it == out.areas.end() ? nullptr : it->second;
    out.areas.insert_or_assign(area_id, area);
    if (old == area) return out;

    // Rooms of the old area that the new one no longer holds leave the
    // indexes; rooms new to it join them at the end of their lists. That keeps
    // the area's own order in every list as long as the rooms both hold stay
    // in order and the new ones come after them, which is how every change of
    // an area is made; any other new area replaces all the old entries.
    std::vector<RoomCachePtr> removed;
    std::vector<RoomCachePtr> added;
    bool incremental = old != nullptr;
    if (old) {
        std::unordered_map<const RoomCache*, size_t> old_position;
        old_position.reserve(old->rooms.size());
        for (size_t i = 0; i < old->rooms.size() && incremental; ++i)
            incremental = old_position.emplace(old->rooms[i].get(), i).second;
        std::vector<bool> kept(old->rooms.size());
        size_t next = 0;
        for (size_t i = 0; i < area->rooms.size() && incremental; ++i) {
            auto pos = old_position.find(area->rooms[i].get());
            if (pos == old_position.end()) {
                added.push_back(area->rooms[i]);
            } else if (!added.empty() || pos->second < next) {
                incremental = false;
            } else {
                kept[pos->second] = true;
                next = pos->second + 1;
            }
        }
        if (incremental)
            for (size_t i = 0; i < old->rooms.size(); ++i)
                if (!kept[i]) removed.push_back(old->rooms[i]);
    }
    if (!incremental) {
        removed = old ? old->rooms : std::vector<RoomCachePtr>{};
        added = area->rooms;
    }

    out.remove_rooms(area_id, removed);
    out.add_rooms(area_id, added);
    // A room number may be held by more than one room of the list; the key
    // index holds the one the area holds under that number.
    for (const auto* list : {&removed, &added}) {
        for (const RoomCachePtr& room : *list) {
            RoomKey key{area_id, room->room_number};
            if (RoomCachePtr current = area->get_room(room->room_number))
                out.rooms_by_key.insert_or_assign(key, current);
            else
                out.rooms_by_key.erase(key);
        }
    }
    return out;
}

AtlasCachePtr AtlasCache::with_created_area(const AtlasCachePtr& atlas, const Area& area) {
    AreaWithDetails details;
    details.area = area;
    auto snapshot = std::make_shared<const AreaCache>(AreaCache::new_with_area(std::move(details)));
    return std::make_shared<const AtlasCache>(atlas->insert_area(area.id, std::move(snapshot)));
}

AtlasCachePtr AtlasCache::with_created_exit(const AtlasCachePtr& atlas, const AreaId& area_id, RoomNumber room_number,
                                            const Exit& exit) {
    auto it = atlas->areas.find(area_id);
    if (it == atlas->areas.end()) return atlas;
    auto area = it->second->upsert_exit(room_number, ExitCache::from(exit));
    if (!area) return atlas;
    AreaId id = area->id;
    return std::make_shared<const AtlasCache>(
        atlas->insert_area(id, std::make_shared<const AreaCache>(std::move(*area))));
}

}  // namespace tavrin_map::models
