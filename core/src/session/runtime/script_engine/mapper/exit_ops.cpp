// Exits: created on the service first (it assigns the id), changed and
// deleted locally first with the server write queued.

#include <algorithm>

#include "core/src/session/runtime/script_engine/mapper/blocking_tasks.h"
#include "core/src/session/runtime/script_engine/mapper/handles.h"
#include "core/src/session/runtime/script_engine/mapper/op_bodies.h"
#include "core/src/session/runtime/script_engine/mapper/params.h"
#include "platform/css_color/src/css_color.h"

namespace tavrin_core::session::runtime::script_engine::mapper::bodies {
namespace {

using tavrin_map::models::ExitCache;
using tavrin_map::models::ExitUpdates;

// The exit after a change. Destination parts always come from the change (a
// missing one clears it); other fields keep their value unless changed. A
// colour text that does not parse is stored but keeps the previous colour.
ExitCache merge_exit(const ExitCache& old, const ExitUpdates& u) {
    ExitCache next = old;
    next.from_direction = u.from_direction.value_or(old.from_direction);
    next.is_hidden = u.is_hidden.value_or(old.is_hidden);
    next.is_closed = u.is_closed.value_or(old.is_closed);
    next.is_locked = u.is_locked.value_or(old.is_locked);
    next.weight = u.weight.value_or(old.weight);
    next.style = u.style.value_or(old.style);
    if (u.command) next.command = u.command->empty() ? std::nullopt : u.command;
    next.to_direction = u.to_direction;
    next.to_area_id = u.to_area_id;
    next.to_room_number = u.to_room_number;
    if (u.color) {
        next.color = u.color;
        if (auto parsed = css_color::parse(*u.color)) next.color_rgba = css_color::to_unit_rgba(*parsed);
    }
    return next;
}

}  // namespace

void create_room_exit(OpCall& call, Deferred deferred) {
    // Any throw before the task starts rejects the promise.
    RoomKey key{id_arg<AreaId>(call, 0), room_number_arg(call, 1)};
    ExitUpdates params = read_exit_create_params(call.isolate(), call.arg(2));
    Mapper mapper = require_mapper(call);
    BlockingTasks::of(call.state())
        .spawn([mapper, key, args = exit_args(params), deferred = std::move(deferred)]() mutable {
            auto created = mapper->create_exit(key, std::move(args));
            if (!created) {
                deferred.reject(js_runtime::ErrorKind::Error,
                                MapperError::failed_to_create(created.error().to_string()).message());
                return;
            }
            deferred.resolve([id = *created](v8::Isolate* isolate, v8::Local<v8::Context>) -> v8::Local<v8::Value> {
                return make_id_pair(isolate, id);
            });
        });
}

void set_room_exit(OpCall& call) {
    AreaId area_id = id_arg<AreaId>(call, 0);
    RoomNumber number = room_number_arg(call, 1);
    ExitId exit_id = id_arg<ExitId>(call, 2);
    ExitUpdates updates = read_exit_update_params(call.isolate(), call.arg(3));
    Mapper mapper = require_mapper(call);
    change_loaded_room(mapper, area_id, number, [&](const AreaCache& area, const RoomCache& room) {
        std::optional<AreaCache> next;
        auto old = std::ranges::find(room.exits, exit_id, &ExitCache::id);
        if (old == room.exits.end()) return next;
        if (auto changed = area.upsert_exit(number, merge_exit(*old, updates))) next = std::move(*changed);
        return next;
    });
    mapper->send_sync_operation(AreaSyncOperation::UpdateExit{area_id, exit_id, std::move(updates)});
}

void delete_room_exit(OpCall& call) {
    AreaId area_id = id_arg<AreaId>(call, 0);
    RoomNumber number = room_number_arg(call, 1);
    ExitId exit_id = id_arg<ExitId>(call, 2);
    Mapper mapper = require_mapper(call);
    change_loaded_room(mapper, area_id, number, [&](const AreaCache& area, const RoomCache& room) {
        // Rebuilt even when no exit has the id.
        std::vector<ExitCache> exits = room.exits;
        std::erase_if(exits, [&](const ExitCache& e) { return e.id == exit_id; });
        return std::optional<AreaCache>(
            area.upsert_room_cache(number, std::make_shared<const RoomCache>(room.with_exits(std::move(exits)))));
    });
    mapper->send_sync_operation(AreaSyncOperation::DeleteExit{area_id, exit_id});
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper::bodies
