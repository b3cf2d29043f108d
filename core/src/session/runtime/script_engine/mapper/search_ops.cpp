// Room search by title, description and visible exits (one index lookup
// each), and the cheapest path between two rooms.

#include "core/src/session/runtime/script_engine/mapper/handles.h"
#include "core/src/session/runtime/script_engine/mapper/op_bodies.h"
#include "core/src/session/runtime/script_engine/mapper/params.h"
#include "core/src/session/runtime/script_engine/mapper/path.h"

namespace tavrin_core::session::runtime::script_engine::mapper::bodies {
namespace {

using tavrin_map::models::ExitBitfield;
using tavrin_map::models::IndexedRoom;

// Each pair refers to the area id inside the hit instead of copying it, so the hits must stay
// alive until the list is made.
void set_hits_return(OpCall& call, std::span<const IndexedRoom> hits) {
    call.set_return(make_room_pair_list(call.isolate(), hits, [](const IndexedRoom& hit) {
        return std::pair<const AreaId&, RoomNumber>(hit.area_id, hit.room->room_number);
    }));
}

// The search key of rooms: title, CR LF, description. The texts are the
// script's string conversion of the arguments.
std::string search_key(OpCall& call) {
    // The title is converted in a statement of its own because a conversion can run script code
    // and the operands of + have no fixed order. Title "Inn" and description "A bar" give
    // "Inn\r\nA bar".
    std::string title = call.string(0);
    return title + "\r\n" + call.string(1);
}

}  // namespace

void list_rooms_by_title_and_description(OpCall& call) {
    std::string key = search_key(call);
    // Without a mapper the search answers with no hits instead of an error. The arguments are read
    // before this, so a failing conversion is reported either way.
    const Mapper* mapper = find_mapper(call);
    if (!mapper) return set_hits_return(call, {});
    // The local keeps the snapshot alive while the hits, which lie in its index, are turned into
    // script values.
    auto atlas = mapper->atlas();
    set_hits_return(call, atlas->rooms_by_title_and_description.find(key));
}

void list_rooms_by_title_description_and_visible_exits(OpCall& call) {
    std::string key = search_key(call);
    v8::Local<v8::Value> directions = call.arg(2);
    // Checked before the mapper is looked up, so a wrong argument throws even when there is
    // nothing to search.
    if (!directions->IsArray())
        js_runtime::throw_type_error("invalid type: " + value_kind(call.isolate(), directions) + ", expected array");
    v8::Local<v8::Array> list = directions.As<v8::Array>();
    ExitBitfield exits;
    // The length is read again on each turn, since reading an element can run a getter that
    // changes the array.
    for (uint32_t i = 0; i < list->Length(); ++i) {
        v8::Local<v8::Value> element;
        // An empty result means the getter threw and its exception is already pending in V8;
        // ExceptionPending only unwinds the C++ side, so the script sees its own error.
        if (!list->Get(call.context(), i).ToLocal(&element)) throw js_runtime::ExceptionPending();
        exits.insert(read_direction(call.isolate(), element, "direction"));
    }
    const Mapper* mapper = find_mapper(call);
    if (!mapper) return set_hits_return(call, {});
    auto atlas = mapper->atlas();
    set_hits_return(call, atlas->rooms_by_title_description_and_visible_exits.find({exits, key}));
}

void get_path_between_rooms(OpCall& call) {
    RoomKey start{id_arg<AreaId>(call, 0), room_number_arg(call, 1)};
    RoomKey goal{id_arg<AreaId>(call, 2), room_number_arg(call, 3)};
    // Unlike the two searches above, a path request without a mapper is an error. An unreachable
    // goal is not one: it reaches the script as an empty list.
    Mapper mapper = require_mapper(call);
    // shortest_path takes the atlas by reference, so the snapshot is held here for the whole
    // search.
    auto atlas = mapper.atlas();
    std::vector<RoomKey> path = shortest_path(*atlas, start, goal);
    call.set_return(make_room_pair_list(call.isolate(), path, [](const RoomKey& key) {
        return std::pair<const AreaId&, RoomNumber>(key.area_id, key.room_number);
    }));
}

}  // namespace tavrin_core::session::runtime::script_engine::mapper::bodies
