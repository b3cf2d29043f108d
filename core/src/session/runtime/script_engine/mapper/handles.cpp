/*
 * Turns map snapshots into script objects and back, and holds small helpers for results and error
 * texts. A handle wraps a shared JSArea or JSRoom, and the argument readers recover it by that
 * same C++ type.
 */
#include "core/src/session/runtime/script_engine/mapper/handles.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

v8::Local<v8::Object> make_area_handle(js_runtime::Runtime& runtime, AreaCachePtr area) {
    return js_runtime::wrap_native(runtime, "Area", std::make_shared<JSArea>(JSArea{std::move(area)}));
}

v8::Local<v8::Object> make_room_handle(js_runtime::Runtime& runtime, RoomCachePtr room, const AreaId& area_id) {
    return js_runtime::wrap_native(runtime, "Room", std::make_shared<JSRoom>(JSRoom{std::move(room), area_id}));
}

std::shared_ptr<JSArea> area_arg(const js_runtime::OpCall& call, int i) {
    return call.native<JSArea>(i, "expected JSArea");
}

std::shared_ptr<JSRoom> room_arg(const js_runtime::OpCall& call, int i) {
    return call.native<JSRoom>(i, "expected JSRoom");
}

// Returns a copy, so the caller does not hold a pointer into the op state.
Mapper require_mapper(const js_runtime::OpCall& call) {
    const Mapper* mapper = find_mapper(call);
    if (!mapper) throw MapperError::mapper_not_enabled().script_error();
    return *mapper;
}

void set_property_return(js_runtime::OpCall& call, const std::unordered_map<std::string, std::string>& properties,
                         const std::string& key) {
    // A key set to empty text returns an empty string, not undefined.
    auto found = properties.find(key);
    if (found == properties.end())
        call.set_return_undefined();
    else
        call.set_return(std::string_view(found->second));
}

std::string value_kind(v8::Isolate* isolate, v8::Local<v8::Value> value) {
    // typeof reports "object" for both null and arrays, so these two are told apart first.
    if (value->IsNull()) return "null";
    if (value->IsArray()) return "array";
    return js_runtime::utf8(isolate, value->TypeOf(isolate));
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper
