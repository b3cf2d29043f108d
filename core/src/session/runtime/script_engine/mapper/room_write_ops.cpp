// Room writes: local-first changes of the atlas, each followed by one queued
// server write (queued also when the area or the room is not loaded).

#include <algorithm>

#include "core/src/session/runtime/script_engine/mapper/handles.h"
#include "core/src/session/runtime/script_engine/mapper/op_bodies.h"
#include "core/src/session/runtime/script_engine/mapper/params.h"

namespace tavrin_core::session::runtime::script_engine::mapper::bodies {
namespace {

using tavrin_map::models::RoomUpdates;

// The area id and room number (arguments 0 and 1), one field read from
// argument 2 by `read`, then `Mapper::upsert_room` with that field alone.
template <typename Read>
void set_room_field(OpCall& call, Read read) {
    // The braces read argument 0 before argument 1, and `read` takes argument 2 before the mapper
    // is asked for. When several of these would fail, the earliest one decides which error the
    // script sees.
    RoomKey key{id_arg<AreaId>(call, 0), room_number_arg(call, 1)};
    RoomUpdates updates;
    read(updates, call);
    Mapper mapper = require_mapper(call);
    mapper.upsert_room(key, std::move(updates));
}

// The dereference needs a value, so null and undefined are turned into a TypeError before opt_f32
// is asked.
float f32_arg(OpCall& call, int i) {
    if (call.arg(i)->IsNullOrUndefined()) js_runtime::throw_type_error("expected f32");
    return *call.opt_f32(i);
}

}  // namespace

void set_room_title(OpCall& call) {
    set_room_field(call, [](RoomUpdates& u, OpCall& c) { u.title = c.text(2); });
}
void set_room_description(OpCall& call) {
    set_room_field(call, [](RoomUpdates& u, OpCall& c) { u.description = c.text(2); });
}
void set_room_color(OpCall& call) {
    set_room_field(call, [](RoomUpdates& u, OpCall& c) { u.color = c.text(2); });
}
void set_room_level(OpCall& call) {
    set_room_field(call, [](RoomUpdates& u, OpCall& c) { u.level = c.i32(2); });
}
void set_room_x(OpCall& call) {
    set_room_field(call, [](RoomUpdates& u, OpCall& c) { u.x = f32_arg(c, 2); });
}
void set_room_y(OpCall& call) {
    set_room_field(call, [](RoomUpdates& u, OpCall& c) { u.y = f32_arg(c, 2); });
}

// A property does not go through upsert_room as the fields above do: the loaded room is changed
// here and the server operation is sent by hand, so both steps must stay together.
void set_room_property(OpCall& call) {
    AreaId area_id = id_arg<AreaId>(call, 0);
    RoomNumber number = room_number_arg(call, 1);
    std::string name = call.text(2);
    std::string value = call.text(3);
    Mapper mapper = require_mapper(call);
    change_loaded_room(mapper, area_id, number, [&](const AreaCache& area, const RoomCache& room) {
        // Snapshots are shared as const, so the change is made on a clone that goes into a new
        // area; a reader holding the old room keeps seeing the old value. The assignment adds the
        // property or overwrites the one of that name.
        RoomCache changed = room.clone();
        changed.properties[name] = value;
        return std::optional<AreaCache>(
            area.upsert_room_cache(number, std::make_shared<const RoomCache>(std::move(changed))));
    });
    // The name and value may be moved only here, after the callback above has copied them into the
    // room.
    mapper->send_sync_operation(AreaSyncOperation::SetRoomProperty{area_id, number, std::move(name), std::move(value)});
}

void create_room(OpCall& call) {
    AreaId area_id = id_arg<AreaId>(call, 0);
    RoomUpdates updates = read_create_room_params(call.isolate(), call.arg(1));
    Mapper mapper = require_mapper(call);
    AreaCachePtr area = find_area(mapper.atlas(), area_id);
    // The new number is derived from the loaded area, so without the area the op throws before
    // anything is changed or queued.
    if (!area) throw MapperError::area_not_found().script_error();
    // The sum is formed unsigned, so the largest number wraps around instead of overflowing a
    // signed type. A maximum of 41 gives 42; an area emptied by delete_room has a maximum of 0, so
    // its next room gets 1.
    auto number = static_cast<RoomNumber>(static_cast<uint32_t>(area->max_room_number) + 1u);
    mapper.upsert_room({area_id, number}, std::move(updates));
    call.set_return(number);
}

void delete_room(OpCall& call) {
    AreaId area_id = id_arg<AreaId>(call, 0);
    RoomNumber number = room_number_arg(call, 1);
    Mapper mapper = require_mapper(call);
    // The callback gets the current snapshot and returns the one to use next; returning `base`
    // itself leaves the atlas as it was.
    mapper->update_atlas([&](const AtlasCachePtr& base) -> AtlasCachePtr {
        AreaCachePtr found = find_area(base, area_id);
        if (!found) return base;
        const AreaCache& area = *found;
        // Rebuilt even when no room has the number.
        AreaCache next = area.clone();
        // The area holds its rooms twice, by number and in a list, and both must lose the room.
        next.rooms_by_number.erase(number);
        std::erase_if(next.rooms, [&](const RoomCachePtr& room) { return room->room_number == number; });
        // The maximum can only change when the room that held it goes. Deleting 9 from rooms 3, 7
        // and 9 gives 7, so create_room then hands out 8 and not 10.
        if (number == area.max_room_number) {
            next.max_room_number = 0;
            bool first = true;
            for (const auto& [n, room] : next.rooms_by_number) {
                // The first number is taken whatever its value, because comparing with the
                // starting 0 would pass over negative ones: rooms -5 and -2 give -2. With no rooms
                // left the 0 stays.
                if (first || n > next.max_room_number) next.max_room_number = n;
                first = false;
            }
        }
        // The connections are computed from rooms_by_number, so this must come after the erase, or
        // they would still include the deleted room.
        next.room_connections = AreaCache::build_room_connections(area_id, next.rooms_by_number);
        next.rev += 1;
        return std::make_shared<const AtlasCache>(
            base->insert_area(area_id, std::make_shared<const AreaCache>(std::move(next))));
    });
    mapper->send_sync_operation(AreaSyncOperation::DeleteRoom{area_id, number});
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper::bodies
