#pragma once
// The parameter objects of the map ops: the fields of a new room and of an
// exit to create or change. Keys are read in declaration order with ordinary
// property gets (inherited properties and getters count); the first key of the
// wrong kind throws a TypeError naming the key, the expected and the received
// kind. A getter that throws propagates its exception unchanged.

#include <v8.h>

#include <optional>
#include <string>
#include <string_view>

#include "map/src/models/ids.h"
#include "map/src/models/records.h"
#include "map/src/models/updates.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

// A direction name ("North" ... "Other", exact case); `what` names the value
// in the TypeError.
tavrin_map::models::ExitDirection read_direction(v8::Isolate* isolate, v8::Local<v8::Value> value,
                                                 std::string_view what);

// title, description, color (strings), level (integer, clamped), x, y
// (numbers); undefined and null leave a field absent.
tavrin_map::models::RoomUpdates read_create_room_params(v8::Isolate* isolate, v8::Local<v8::Value> value);

// An exit object is read into the record of an exit change: each key absent
// where the object has none (the path is never read).
// The exit object of a creation: from_direction is required (null is refused
// as a direction; a missing one is reported after every other key was read).
tavrin_map::models::ExitUpdates read_exit_create_params(v8::Isolate* isolate, v8::Local<v8::Value> value);
// The exit object of a change: every key optional.
tavrin_map::models::ExitUpdates read_exit_update_params(v8::Isolate* isolate, v8::Local<v8::Value> value);

// The creation request of an exit: flags false, weight 1 where not given; the
// style and colour have no place in it.
tavrin_map::models::ExitArgs exit_args(const tavrin_map::models::ExitUpdates& params);

}  // namespace tavrin_core::session::runtime::script_engine::mapper
