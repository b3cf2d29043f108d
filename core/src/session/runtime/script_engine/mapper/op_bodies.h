/*
 * Declares the functions that script calls to the map ops end in, grouped by the source file that
 * defines them. The signature shows how an op is registered: a body with only an OpCall is
 * synchronous, and one that also takes a Deferred is asynchronous. A new body has to be added to
 * the table in extension.cpp too before scripts can call it.
 */
#pragma once
// The bodies of the map ops, one function each; extension.cpp lists them in their
// declaration order.

#include "platform/js_runtime/src/runtime.h"

namespace tavrin_core::session::runtime::script_engine::mapper::bodies {

using js_runtime::Deferred;
using js_runtime::OpCall;

// Areas (area_ops.cpp).
void list_area_ids(OpCall& call);
// The Deferred lets the result arrive after the call itself has returned.
void create_area(OpCall& call, Deferred deferred);
void get_area_by_id(OpCall& call);
void get_area_name(OpCall& call);
void get_area_id(OpCall& call);
void rename_area(OpCall& call);
void list_area_room_numbers(OpCall& call);
// The op table puts the two room searches before this one, so the order here is not the
// registration order.
void get_area_room_by_number(OpCall& call);
void get_area_property(OpCall& call);
void get_area_next_room_number(OpCall& call);

// Room reads (room_read_ops.cpp).
void get_room_area_id(OpCall& call);
void get_room_number(OpCall& call);
void get_room_title(OpCall& call);
void get_room_description(OpCall& call);
void get_room_level(OpCall& call);
void get_room_x(OpCall& call);
void get_room_y(OpCall& call);
void get_room_color(OpCall& call);
void get_room_property(OpCall& call);
void get_room_exits(OpCall& call);

// Room writes (room_write_ops.cpp).
void set_room_title(OpCall& call);
void set_room_description(OpCall& call);
void set_room_color(OpCall& call);
void set_room_level(OpCall& call);
void set_room_x(OpCall& call);
void set_room_y(OpCall& call);
void set_room_property(OpCall& call);
// Synchronous, unlike the creation of an area or an exit.
void create_room(OpCall& call);
void delete_room(OpCall& call);

// Exits (exit_ops.cpp).
void create_room_exit(OpCall& call, Deferred deferred);
// Changing an exit is synchronous, although creating one is not.
void set_room_exit(OpCall& call);
void delete_room_exit(OpCall& call);

// Search and paths (search_ops.cpp).
void list_rooms_by_title_and_description(OpCall& call);
void list_rooms_by_title_description_and_visible_exits(OpCall& call);
void get_path_between_rooms(OpCall& call);

}  // namespace tavrin_core::session::runtime::script_engine::mapper::bodies
