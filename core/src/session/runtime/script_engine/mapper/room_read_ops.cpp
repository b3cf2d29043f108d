// Room reads: every answer comes from the room snapshot in the handle.

#include "core/src/session/runtime/script_engine/mapper/handles.h"
#include "core/src/session/runtime/script_engine/mapper/op_bodies.h"

namespace tavrin_core::session::runtime::script_engine::mapper::bodies {
namespace {

using tavrin_map::models::ExitCache;

// The script form of one exit: a null-prototype object with its 14 keys in order.
v8::Local<v8::Object> make_exit_object(v8::Isolate* isolate, const ExitCache& exit, const JSRoom& handle) {
    // The area and room an exit leaves from are taken from the handle, everything else from the
    // exit. An absent destination, command or colour is written as null instead of being left out,
    // so a script finds the same keys on each exit.
    v8::Local<v8::Context> context = isolate->GetCurrentContext();
    v8::Local<v8::Object> object = js_runtime::make_null_proto_object(isolate);
    v8::Local<v8::Value> null = v8::Null(isolate);
    // CreateDataProperty defines an own property without running setters, and Check ends the
    // process if it fails. The order of the calls below is the order in which a script enumerates
    // the keys.
    auto set = [&](const char* key, v8::Local<v8::Value> value) {
        object->CreateDataProperty(context, js_runtime::make_string(isolate, key), value).Check();
    };
    // The declared return type widens the string to a Value, so that both arms of the conditionals
    // below have the type of `null`.
    auto text = [&](std::string_view value) -> v8::Local<v8::Value> { return js_runtime::make_string(isolate, value); };
    set("id", make_id_pair(isolate, exit.id));
    set("from_direction", text(to_string(exit.from_direction)));
    set("from_area_id", make_id_pair(isolate, handle.area_id));
    set("from_room_number", v8::Integer::New(isolate, handle.room->room_number));
    set("to_direction", exit.to_direction ? text(to_string(*exit.to_direction)) : null);
    set("to_area_id", exit.to_area_id ? v8::Local<v8::Value>(make_id_pair(isolate, *exit.to_area_id)) : null);
    set("to_room_number",
        exit.to_room_number ? v8::Local<v8::Value>(v8::Integer::New(isolate, *exit.to_room_number)) : null);
    set("is_hidden", v8::Boolean::New(isolate, exit.is_hidden));
    set("is_closed", v8::Boolean::New(isolate, exit.is_closed));
    set("is_locked", v8::Boolean::New(isolate, exit.is_locked));
    set("weight", v8::Number::New(isolate, exit.weight));
    set("command", exit.command ? text(*exit.command) : null);
    set("style", text(to_string(exit.style)));
    set("color", exit.color ? text(*exit.color) : null);
    return object;
}

}  // namespace

void get_room_area_id(OpCall& call) {
    call.set_return(make_id_pair(call.isolate(), room_arg(call, 0)->area_id));
}
void get_room_number(OpCall& call) {
    call.set_return(room_arg(call, 0)->room->room_number);
}
// What room_arg returns lives to the end of the full expression, so the view of the title is still
// valid while set_return reads it. The description and colour getters rely on the same.
void get_room_title(OpCall& call) {
    call.set_return(std::string_view(room_arg(call, 0)->room->title));
}
void get_room_description(OpCall& call) {
    call.set_return(std::string_view(room_arg(call, 0)->room->description));
}
void get_room_level(OpCall& call) {
    call.set_return(room_arg(call, 0)->room->level);
}
void get_room_x(OpCall& call) {
    call.set_return(static_cast<double>(room_arg(call, 0)->room->x));
}
void get_room_y(OpCall& call) {
    call.set_return(static_cast<double>(room_arg(call, 0)->room->y));
}
void get_room_color(OpCall& call) {
    call.set_return(std::string_view(room_arg(call, 0)->room->color));
}

// Argument 1 is the property name. The lookup and the answer for it are left to
// set_property_return, which is given all properties of the room.
void get_room_property(OpCall& call) {
    auto handle = room_arg(call, 0);
    set_property_return(call, handle->room->properties, call.text(1));
}

void get_room_exits(OpCall& call) {
    // The handle is held in a local because `exits` below is a reference into its room and is read
    // until the list is complete.
    auto handle = room_arg(call, 0);
    const auto& exits = handle->room->exits;
    v8::Local<v8::Array> list = v8::Array::New(call.isolate(), static_cast<int>(exits.size()));
    // Index i in the list is index i in the room's exits, and a room without exits gives an empty
    // array. The objects are built anew on each call.
    for (uint32_t i = 0; i < exits.size(); ++i)
        list->Set(call.context(), i, make_exit_object(call.isolate(), exits[i], *handle)).Check();
    call.set_return(list);
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper::bodies
