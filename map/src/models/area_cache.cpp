/*
 * Builds area snapshots, either from a whole record or by copying an existing snapshot with one
 * room changed. Both ways fill the number map first and derive the connections from it, so lines
 * are drawn only between rooms that can be looked up by number. An exit change becomes a room
 * change: a new room is made with the edited exit list and swapped in. The source snapshot is left
 * untouched, and unchanged rooms are shared by pointer with the new one.
 */
#include "map/src/models/area_cache.h"

#include <algorithm>

namespace tavrin_map::models {
namespace {

// The exit ids already drawn from their other end: a small open-addressing
// set sized once for all the area's exits.
class DrawnExits {
public:
    explicit DrawnExits(size_t exits) {
        // A power of two lets `find` wrap with a mask, and at least twice the exits leaves free
        // slots that end its probing. With 20 exits the capacity goes 16, 32, 64.
        size_t capacity = 16;
        while (capacity < exits * 2) capacity *= 2;
        slots_.resize(capacity);
        used_.resize(capacity);
    }
    void insert(const ExitId& id) {
        size_t i = find(id);
        if (!used_[i]) {
            used_[i] = true;
            slots_[i] = id;
            any_ = true;
        }
    }
    // Until the first insert this answers without hashing, which covers areas with no matched exit
    // pairs.
    bool contains(const ExitId& id) const { return any_ && used_[find(id)]; }

private:
    // Returns the slot holding `id`, or the free slot where it would go; `used_` tells the two
    // apart. Entries are never removed, so a probe chain has no gaps.
    size_t find(const ExitId& id) const {
        size_t mask = slots_.size() - 1;
        size_t i = std::hash<ExitId>()(id) & mask;
        while (used_[i] && !(slots_[i] == id)) i = (i + 1) & mask;
        return i;
    }
    std::vector<ExitId> slots_;
    std::vector<bool> used_;
    bool any_ = false;
};

}  // namespace

AreaCache AreaCache::new_with_area(AreaWithDetails record) {
    AreaCache out;
    if (!record.rooms.empty()) {
        // Starting from a real room makes the result a number some room holds; an empty record
        // keeps the default 0.
        out.max_room_number = record.rooms.front().room_number;
        for (const RoomWithDetails& r : record.rooms)
            out.max_room_number = std::max(out.max_room_number, r.room_number);
    }
    out.rooms.reserve(record.rooms.size());
    for (RoomWithDetails& r : record.rooms)
        out.rooms.push_back(std::make_shared<const RoomCache>(RoomCache::from(std::move(r))));
    out.rooms_by_number.reserve(out.rooms.size());
    // When two rooms share a number, the later one wins here while both stay in `rooms`.
    // Connections are built from this map, so the earlier one gets no lines.
    for (const RoomCachePtr& room : out.rooms) out.rooms_by_number.insert_or_assign(room->room_number, room);
    for (Property& p : record.properties) out.properties.insert_or_assign(std::move(p.name), std::move(p.value));
    out.room_connections = build_room_connections(record.area.id, out.rooms_by_number);
    out.name = std::move(record.area.name);
    out.id = record.area.id;
    out.rev = record.area.rev;
    out.labels = std::move(record.labels);
    out.shapes = std::move(record.shapes);
    return out;
}

std::vector<RoomConnection> AreaCache::build_room_connections(const AreaId& area_id, const RoomsByNumber& rooms) {
    size_t exit_count = 0;
    for (const auto& [number, room] : rooms) exit_count += room->exits.size();
    std::vector<RoomConnection> out;
    out.reserve(exit_count);
    DrawnExits drawn(exit_count);  // reverse exits whose line is already drawn
    for (const auto& [number, room] : rooms) {
        const RoomCache& r = *room;
        for (const ExitCache& e : r.exits) {
            if (drawn.contains(e.id)) continue;
            if (!e.to_area_id) {
                out.push_back({room, RoomConnectionEnd::Unconnected{}, r.level, r.x, r.y, e.from_direction, false});
                continue;
            }
            RoomsByNumber::const_iterator target = rooms.end();
            // An exit that names this area but no room number, or a number not in the map, keeps
            // `end()` and is drawn as leading to another area.
            if (*e.to_area_id == area_id && e.to_room_number) target = rooms.find(*e.to_room_number);
            if (target == rooms.end()) {
                out.push_back(
                    {room, RoomConnectionEnd::OtherArea{*e.to_area_id}, r.level, r.x, r.y, e.from_direction, false});
                continue;
            }
            const RoomCachePtr& far = target->second;
            const RoomCache& t = *far;
            bool two_way = false;
            for (const ExitCache& x : t.exits) {
                // The far exit must lead back to this room with mirrored directions. If room 1
                // leaves north and arrives south at room 2, room 2's exit must leave south and
                // arrive north at room 1. Such an exit is marked drawn, so the pair gives one
                // two-way line. Unset directions never match.
                if (x.to_area_id == area_id && x.to_room_number == r.room_number && x.to_direction &&
                    *x.to_direction == e.from_direction && e.to_direction && *e.to_direction == x.from_direction) {
                    drawn.insert(x.id);
                    two_way = true;
                }
            }
            ExitDirection to_direction = e.to_direction.value_or(ExitDirection::Other);
            if (t.level == r.level) {
                out.push_back({room, RoomConnectionEnd::SameLevel{far, to_direction, t.x, t.y}, r.level, r.x, r.y,
                               e.from_direction, two_way});
            } else {
                out.push_back({room, RoomConnectionEnd::OtherLevel{far, to_direction, t.level, t.x, t.y}, r.level, r.x,
                               r.y, e.from_direction, two_way});
                // A link between levels is added once from each end, so both levels have something
                // to draw; `out` can therefore outgrow its reservation.
                out.push_back({far, RoomConnectionEnd::OtherLevel{room, e.from_direction, r.level, r.x, r.y}, t.level,
                               t.x, t.y, to_direction, two_way});
            }
        }
    }
    return out;
}

RoomCachePtr AreaCache::get_room(RoomNumber room_number) const {
    auto it = rooms_by_number.find(room_number);
    return it == rooms_by_number.end() ? nullptr : it->second;
}

// `room_number` must equal the room's own number: the map is keyed by the argument, while the list
// filter compares the stored one.
AreaCache AreaCache::upsert_room_cache(RoomNumber room_number, RoomCachePtr room) const {
    AreaCache out;
    out.rooms_by_number = rooms_by_number;
    out.rooms_by_number.insert_or_assign(room_number, room);
    out.rooms.reserve(rooms.size() + 1);
    // Kept rooms retain their order and pointers, and the new one goes last.
    // `AtlasCache::insert_area` relies on this to update only the changed index entries.
    for (const RoomCachePtr& r : rooms)
        if (r->room_number != room_number) out.rooms.push_back(r);
    out.rooms.push_back(std::move(room));
    out.max_room_number = std::max(max_room_number, room_number);
    out.rev = rev + 1;
    // Rebuilt in full because connections of neighbouring rooms also point to the room being
    // replaced.
    out.room_connections = build_room_connections(id, out.rooms_by_number);
    out.name = name;
    out.properties = properties;
    out.labels = labels;
    out.shapes = shapes;
    out.id = id;
    return out;
}

std::expected<AreaCache, MapError> AreaCache::upsert_exit(RoomNumber room_number, ExitCache exit) const {
    RoomCachePtr room = get_room(room_number);
    if (!room) return std::unexpected(MapError(MapError::RoomNotFound{RoomKey{id, room_number}}));
    std::vector<ExitCache> exits;
    exits.reserve(room->exits.size() + 1);
    // Only this room's exits are compared by id. With exits a, b, c, a new b gives a, c, b.
    for (const ExitCache& e : room->exits)
        if (e.id != exit.id) exits.push_back(e);
    exits.push_back(std::move(exit));
    return upsert_room_cache(room_number, std::make_shared<const RoomCache>(room->with_exits(std::move(exits))));
}

}  // namespace tavrin_map::models
