#pragma once
// What the map ops share: the area and room handles scripts hold, the
// argument readers, and the session's map store in the op state.

#include <v8.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "core/src/session/runtime/script_engine/mapper/error.h"
#include "core/src/session/runtime/script_engine/mapper/id_pair.h"
#include "map/src/mapper.h"
#include "map/src/models/area_cache.h"
#include "map/src/models/atlas_cache.h"
#include "map/src/models/ids.h"
#include "map/src/models/records.h"
#include "platform/js_runtime/src/runtime.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

using tavrin_map::mapper::AreaSyncOperation;
using tavrin_map::mapper::Mapper;
using tavrin_map::models::AreaCache;
using tavrin_map::models::AreaCachePtr;
using tavrin_map::models::AreaId;
using tavrin_map::models::AtlasCache;
using tavrin_map::models::AtlasCachePtr;
using tavrin_map::models::ExitId;
using tavrin_map::models::RoomCache;
using tavrin_map::models::RoomCachePtr;
using tavrin_map::models::RoomKey;
using tavrin_map::models::RoomNumber;

// A script's handle of an area as it was when the handle was made.
struct JSArea {
    AreaCachePtr area;
};

// A script's handle of a room as it was in the area snapshot it was read from.
struct JSRoom {
    RoomCachePtr room;
    AreaId area_id;
};

v8::Local<v8::Object> make_area_handle(js_runtime::Runtime& runtime, AreaCachePtr area);
v8::Local<v8::Object> make_room_handle(js_runtime::Runtime& runtime, RoomCachePtr room, const AreaId& area_id);

// Handle arguments: TypeError "expected JSArea" / "expected JSRoom" otherwise.
std::shared_ptr<JSArea> area_arg(const js_runtime::OpCall& call, int i);
std::shared_ptr<JSRoom> room_arg(const js_runtime::OpCall& call, int i);

// A room number: a Number truncated toward zero, or a BigInt, its low 32 bits
// as a signed number; TypeError "expected i32" otherwise.
inline RoomNumber room_number_arg(const js_runtime::OpCall& call, int i) {
    return call.i32(i);
}

// The session's map store, or nullptr when the session has none.
inline const Mapper* find_mapper(const js_runtime::OpCall& call) {
    return call.state().try_get<Mapper>();
}
// The session's map store; throws MapperNotEnabled when it has none.
Mapper require_mapper(const js_runtime::OpCall& call);

// A property's text, or undefined when the key is not set (exact match).
void set_property_return(js_runtime::OpCall& call, const std::unordered_map<std::string, std::string>& properties,
                         const std::string& key);

// The area of the atlas with that id, or nullptr.
inline AreaCachePtr find_area(const AtlasCachePtr& atlas, const AreaId& id) {
    auto found = atlas->areas.find(id);
    return found == atlas->areas.end() ? nullptr : found->second;
}

// Replaces the atlas with `change` (the area and room snapshots to a new
// optional area snapshot) applied to a loaded room; keeps it when the area or
// the room is not loaded, or `change` gives nothing.
template <typename Change>
void change_loaded_room(const Mapper& mapper, const AreaId& area_id, RoomNumber number, Change change) {
    mapper->update_atlas([&](const AtlasCachePtr& base) -> AtlasCachePtr {
        AreaCachePtr area = find_area(base, area_id);
        if (!area) return base;
        RoomCachePtr room = area->get_room(number);
        if (!room) return base;
        std::optional<AreaCache> next = change(*area, *room);
        if (!next) return base;
        return std::make_shared<const AtlasCache>(
            base->insert_area(area_id, std::make_shared<const AreaCache>(std::move(*next))));
    });
}

// The kind of a script value in error texts: "string", "number", "null", "array"...
std::string value_kind(v8::Isolate* isolate, v8::Local<v8::Value> value);

// [[id pair, room number], ...] of index hits or path nodes.
template <typename Range, typename KeyOf>
v8::Local<v8::Array> make_room_pair_list(v8::Isolate* isolate, const Range& items, KeyOf key_of) {
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Array> list = v8::Array::New(isolate, static_cast<int>(std::size(items)));
    uint32_t index = 0;
    for (const auto& item : items) {
        auto [area_id, room_number] = key_of(item);
        v8::Local<v8::Value> pair[2] = {make_id_pair(isolate, area_id), v8::Integer::New(isolate, room_number)};
        list->Set(context, index++, v8::Array::New(isolate, pair, 2)).Check();
    }
    return list;
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
