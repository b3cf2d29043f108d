// Areas: listing, fetching, creating and renaming them, and reading an area
// handle (its snapshot only).

#include <cstdint>
#include <limits>

#include "core/src/session/runtime/script_engine/mapper/blocking_tasks.h"
#include "core/src/session/runtime/script_engine/mapper/handles.h"
#include "core/src/session/runtime/script_engine/mapper/op_bodies.h"

namespace tavrin_core::session::runtime::script_engine::mapper::bodies {
namespace {

// A text result; one the engine cannot hold as a string reads "unknown".
void set_name_return(OpCall& call, const std::string& name) {
    v8::Local<v8::String> string;
    // The size is compared before it is narrowed to int, so an oversized name takes the fallback
    // without reaching the conversion.
    if (name.size() > static_cast<std::size_t>(v8::String::kMaxLength) ||
        !v8::String::NewFromUtf8(call.isolate(), name.data(), v8::NewStringType::kNormal, static_cast<int>(name.size()))
             .ToLocal(&string))
        call.set_return(std::string_view("unknown"));
    else
        call.set_return(string);
}

}  // namespace

// Without a mapper the script gets an empty array, not the error that ops calling require_mapper
// raise.
void list_area_ids(OpCall& call) {
    v8::Isolate* isolate = call.isolate();
    v8::Local<v8::Array> list = v8::Array::New(isolate);
    if (const Mapper* mapper = find_mapper(call)) {
        // Holding the pointer keeps this one snapshot alive for the whole loop, even if an update
        // installs a newer atlas meanwhile.
        AtlasCachePtr atlas = mapper->atlas();
        uint32_t index = 0;
        for (const auto& [id, area] : atlas->areas)
            list->Set(call.context(), index++, make_id_pair(isolate, area->id)).Check();
    }
    call.set_return(list);
}

// Everything that needs the call is read here, before the task starts; the task captures only the
// mapper, the name, the runtime pointer and the deferred, and settles the promise from its own
// thread once the blocking creation returns.
void create_area(OpCall& call, Deferred deferred) {
    std::string name = call.text(0);
    Mapper mapper = require_mapper(call);  // a throw here rejects the promise
    js_runtime::Runtime* runtime = &call.runtime();
    BlockingTasks::of(call.state())
        .spawn([mapper, name = std::move(name), deferred = std::move(deferred), runtime]() mutable {
            auto created = mapper->create_area(std::move(name));
            if (!created) {
                deferred.reject(js_runtime::ErrorKind::Error,
                                MapperError::failed_to_create(created.error().to_string()).message());
                return;
            }
            // Creation yields only an id, so the area is looked up in an atlas fetched afterwards.
            // If it is absent there, the promise is rejected although the creation itself
            // succeeded.
            AreaCachePtr area = find_area(mapper.atlas(), *created);
            if (!area) {
                deferred.reject(js_runtime::ErrorKind::Error, MapperError::area_not_found().message());
                return;
            }
            // Built on the runtime's thread, which is alive whenever the builder runs.
            deferred.resolve([runtime, area](v8::Isolate*, v8::Local<v8::Context>) -> v8::Local<v8::Value> {
                return make_area_handle(*runtime, area);
            });
        });
}

// Looks only in the loaded atlas; an id missing there throws "Area not found" instead of returning
// null.
void get_area_by_id(OpCall& call) {
    AreaId id = id_arg<AreaId>(call, 0);
    Mapper mapper = require_mapper(call);
    AreaCachePtr area = find_area(mapper.atlas(), id);
    if (!area) throw MapperError::area_not_found().script_error();
    call.set_return(make_area_handle(call.runtime(), std::move(area)));
}

void get_area_name(OpCall& call) {
    set_name_return(call, area_arg(call, 0)->area->name);
}

void get_area_id(OpCall& call) {
    call.set_return(make_id_pair(call.isolate(), area_arg(call, 0)->area->id));
}

// Changes the local atlas first, then queues the same rename for the service, so later lookups see
// the new name without waiting for a reply.
void rename_area(OpCall& call) {
    AreaId id = id_arg<AreaId>(call, 0);
    std::string name = call.text(1);
    Mapper mapper = require_mapper(call);
    mapper->update_atlas([&](const AtlasCachePtr& base) -> AtlasCachePtr {
        AreaCachePtr area = find_area(base, id);
        // Handing back the base leaves the atlas as it was.
        if (!area) return base;
        // Cached areas are const and shared, so the change goes into a clone. A handle made
        // earlier keeps its old snapshot, and its name, until the script fetches the area again.
        AreaCache renamed = area->clone();
        // Copied, not moved, because the sync operation below still needs the name.
        renamed.name = name;
        renamed.rev += 1;
        return std::make_shared<const AtlasCache>(
            base->insert_area(id, std::make_shared<const AreaCache>(std::move(renamed))));
    });
    // Queued also for an area that is not loaded: the service has the last word.
    mapper->send_sync_operation(AreaSyncOperation::UpdateArea{id, {.name = std::move(name), .atlas_id = std::nullopt}});
}

// Array positions follow the order of the snapshot's rooms, so the index is unrelated to the room
// number.
void list_area_room_numbers(OpCall& call) {
    auto handle = area_arg(call, 0);
    const auto& rooms = handle->area->rooms;
    v8::Local<v8::Array> list = v8::Array::New(call.isolate(), static_cast<int>(rooms.size()));
    for (uint32_t i = 0; i < rooms.size(); ++i)
        list->Set(call.context(), i, v8::Integer::New(call.isolate(), rooms[i]->room_number)).Check();
    call.set_return(list);
}

// The room comes from the handle's snapshot, so changes made to the atlas since the handle was
// created don't show.
void get_area_room_by_number(OpCall& call) {
    auto handle = area_arg(call, 0);
    RoomNumber number = room_number_arg(call, 1);
    RoomCachePtr room = handle->area->get_room(number);
    if (!room) return;  // null
    call.set_return(make_room_handle(call.runtime(), std::move(room), handle->area->id));
}

void get_area_property(OpCall& call) {
    auto handle = area_arg(call, 0);
    set_property_return(call, handle->area->properties, call.text(1));
}

void get_area_next_room_number(OpCall& call) {
    // Wraps past the largest room number, as signed 32-bit arithmetic does.
    auto next = static_cast<uint32_t>(area_arg(call, 0)->area->max_room_number) + 1u;
    // With a largest number of 41 the result is 42; with 2147483647 the unsigned sum is
    // 2147483648, which the cast turns into -2147483648. Adding as signed would be undefined
    // behaviour there.
    call.set_return(static_cast<int32_t>(next));
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper::bodies
