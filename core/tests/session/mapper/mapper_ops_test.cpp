// The map ops and the mapper module in a real runtime, over a map store that
// talks to the cloud map stand-in.

#include <gtest/gtest.h>

#include "core/tests/session/mapper/mapper_fixture.h"

namespace {

using tavrin_mapper_test::MapperScripts;

// The expected value is the result as text, so an exception is matched by its "throws: " form in
// the same column.
struct Case {
    const char* code;
    const char* expected;
};

// Rows run in order in one runtime. Globals and map changes left by one row are seen by the rows
// after it, so rows can't be reordered or dropped freely.
void expect_cases(MapperScripts& s, std::initializer_list<Case> cases) {
    for (const Case& c : cases) EXPECT_EQ(s.eval(c.code), c.expected) << c.code;
}

constexpr const char* kNotEnabled = "throws: Error: Mapper not enabled in this session";

TEST(MapperOps, WithoutAStoreEveryOpFailsAfterReadingItsArguments) {
    MapperScripts s(false);
    ASSERT_TRUE(s.runtime);
    // Listings return nothing without a store, while the other calls throw. The last three rows
    // show that a bad argument is reported as a TypeError before the missing store is noticed.
    expect_cases(
        s,
        {
            {"core.ops.op_tavrin_mapper_list_area_ids().length", "0"},
            {"mapper.areas.length", "0"},
            {"mapper.listRoomsByTitleAndDescription('a', 'b').length", "0"},
            {"mapper.listRoomsByTitleDescriptionAndVisibleExits('a', 'b', ['North']).length", "0"},
            {"mapper.getAreaById([1, 2])", kNotEnabled},
            {"mapper.renameArea([1, 2], 'x')", kNotEnabled},
            {"mapper.createRoom([1, 2], {})", kNotEnabled},
            {"mapper.setRoomTitle([1, 2], 1, 't')", kNotEnabled},
            {"mapper.setRoomExit([1, 2], 1, [3, 4], {})", kNotEnabled},
            {"mapper.deleteRoomExit([1, 2], 1, [3, 4])", kNotEnabled},
            {"mapper.getPathBetweenRooms([1, 2], 1, [1, 2], 1)", kNotEnabled},
            // Arguments are read first.
            {"mapper.setRoomTitle([1, 2], '5', 't')", "throws: TypeError: expected i32"},
            {"mapper.createRoom([1, 2], {title: 5})",
             "throws: TypeError: title: invalid type: number, expected string"},
            {"mapper.listRoomsByTitleDescriptionAndVisibleExits('a', 'b', ['north'])",
             "throws: TypeError: direction: unknown variant `north`, expected one of `North`, `East`, `South`, `West`, "
             "`Up`, `Down`, `Northeast`, `Northwest`, `Southeast`, `Southwest`, `In`, `Out`, `Special`, `Other`"},
        });
    // Creating areas and exits is asynchronous, so the same error comes as a rejection and not as
    // a throw at the call.
    EXPECT_EQ(s.await("mapper.createArea('Town')"), "rejects: Error: Mapper not enabled in this session");
    EXPECT_EQ(s.await("mapper.createRoomExit([1, 2], 1, {from_direction: 'North'})"),
              "rejects: Error: Mapper not enabled in this session");
    // An async op never throws at the call, even on a bad argument.
    EXPECT_EQ(s.await("(() => { try { return core.ops.op_tavrin_mapper_create_room_exit('x', 1, {}); }"
                      "catch (e) { return 'threw ' + e; } })()"),
              "rejects: TypeError: invalid id: expected an id pair [hi, lo], found string");
}

// An area object keeps the state it had when it was fetched. The town stored below still reports
// no rooms after two were created, and still has its old name after the rename; getAreaById must
// be called again to see changes. A new room gets the highest number in use plus one: with rooms 1
// and 2, deleting 2 gives 2 again, but deleting 1 gives 3.
TEST(MapperOps, AreasAndRoomsAreSnapshotsOfTheStore) {
    MapperScripts s;
    ASSERT_TRUE(s.runtime);
    // The area is put on globalThis because each later row is evaluated separately and needs to
    // reach it.
    ASSERT_EQ(s.await("mapper.createArea('Town').then(a => { globalThis.town = a; return a.name; })"), "Town");
    // Number handling depends on the call. Creating a room with level 4294967295 clamps it to
    // 2147483647, while setRoomLevel wraps the same value to -1 and cuts 2.9 to 2. Likewise room
    // number 4294967303, which is 2^32 + 7, finds room 7. Coordinates are kept as 32-bit floats,
    // so 0.1 reads back as 0.10000000149011612. Passing a room where the number belongs leaves the
    // title argument out, which blanks the title. For an unknown area, setting a description
    // passes silently, but creating a room or fetching the area throws.
    expect_cases(
        s,
        {
            {"[town.room_numbers.length, town.next_room_number].join()", "0,1"},
            {"mapper.areas.map(a => a.name).join()", "Town"},
            {"mapper.createRoom(town, {})", "1"},
            {"mapper.createRoom(town.id, {title: 'Square', x: 0.1, y: 2.5, level: 4294967295, color: '#ff0000'})", "2"},
            {"town.room_numbers.length", "0"},
            {"town.room(1)", "null"},
            {"globalThis.fresh = mapper.getAreaById(town.id); fresh.room_numbers.join()", "1,2"},
            {"fresh.room(9)", "null"},
            {"r = fresh.room(2); [r.title, r.x, r.y, r.level, r.color, r.room_number].join()",
             "Square,0.10000000149011612,2.5,2147483647,#ff0000,2"},
            {"String(r.area_id) === String(town.id)", "true"},
            {"mapper.deleteRoom(town, 2); mapper.createRoom(town, {})", "2"},
            {"mapper.deleteRoom(town, 1); mapper.createRoom(town, {})", "3"},
            {"mapper.getAreaById(town.id).room_numbers.join()", "2,3"},
            // Setters: a room the area lacks is made from the blank room.
            {"mapper.setRoomLevel(town, 7, 2.9); mapper.getAreaById(town.id).room(7).level", "2"},
            {"mapper.setRoomLevel(town, 7, 4294967295); mapper.getAreaById(town.id).room(7).level", "-1"},
            {"mapper.setRoomLevel(town, 7, '3')", "throws: TypeError: expected i32"},
            {"mapper.setRoomX(town, 7, 10n); mapper.getAreaById(town.id).room(7).x", "10"},
            {"mapper.setRoomX(town, 7, '1')", "throws: TypeError: expected f32"},
            {"mapper.setRoomTitle(town, 7, 'Gate'); mapper.setRoomTitle(town, mapper.getAreaById(town.id).room(7))",
             "undefined"},
            {"JSON.stringify(mapper.getAreaById(town.id).room(7).title)", "\"\""},
            {"mapper.setRoomProperty(town, 7, 'k', 'a'); mapper.setRoomProperty(town, 7, 'k', 'b');"
             "mapper.setRoomProperty(town, 7, 'e', 7);"
             "q = mapper.getAreaById(town.id).room(7); [q.data('k'), q.data('missing'), "
             "JSON.stringify(q.data('e'))].join()",
             "b,,\"\""},
            {"q.data('missing')", "undefined"},
            {"mapper.renameArea(town, 'City'); [town.name, mapper.getAreaById(town.id).name].join()", "Town,City"},
            {"mapper.setRoomDescription([1, 2], 1, 'x')", "undefined"},
            {"mapper.createRoom([1, 2], {})", "throws: Error: Area not found"},
            {"mapper.getAreaById([1, 2])", "throws: Error: Area not found"},
            {"mapper.createRoom(town, {title: 5})", "throws: TypeError: title: invalid type: number, expected string"},
            {"mapper.createRoom(town, 5)", "throws: TypeError: invalid type: number, expected object"},
            {"mapper.createRoom(town, {get level() { throw new RangeError('no'); }})", "throws: RangeError: no"},
            {"mapper.getAreaById(town.id).room_numbers.join()", "2,3,7"},
            // Handles are checked by their native type.
            {"core.ops.op_tavrin_mapper_get_area_name(core.ops.op_tavrin_mapper_get_area_room_by_number("
             "core.ops.op_tavrin_mapper_get_area_by_id(town.id), 7))",
             "throws: TypeError: expected JSArea"},
            {"core.ops.op_tavrin_mapper_get_area_name({})", "throws: TypeError: expected JSArea"},
            {"core.ops.op_tavrin_mapper_get_room_title(core.ops.op_tavrin_mapper_get_area_by_id(town.id))",
             "throws: TypeError: expected JSRoom"},
            {"core.ops.op_tavrin_mapper_get_area_room_by_number(core.ops.op_tavrin_mapper_get_area_by_id(town.id), "
             "'7')",
             "throws: TypeError: expected i32"},
            {"core.ops.op_tavrin_mapper_get_room_number(core.ops.op_tavrin_mapper_get_area_room_by_number("
             "core.ops.op_tavrin_mapper_get_area_by_id(town.id), 4294967303))",
             "7"},
            // The globals.
            {"Object.keys(globalThis).filter(k => k === 'mapper' || k === 'Area').length", "0"},
            {"mapper = 1; Area = 2; [typeof mapper, typeof Area].join()", "object,function"},
            {"(() => { 'use strict'; try { mapper = 1; } catch (e) { return e.name; } })()", "TypeError"},
            {"typeof Room", "undefined"},
            {"mapper.getAreaById(town.id) instanceof Area", "true"},
        });
}

TEST(MapperOps, ExitsAreCreatedOnTheServiceAndChangedLocally) {
    MapperScripts s;
    ASSERT_TRUE(s.runtime);
    ASSERT_EQ(s.await("mapper.createArea('Town').then(a => { globalThis.town = a; return a.name; })"), "Town");
    // The value of the last expression is compared, so "2" is the number of room B, the target of
    // the exit below.
    expect_cases(s, {{"mapper.createRoom(town, {title: 'A'}); mapper.createRoom(town, {title: 'B'})", "2"}});
    // The promise gives the new exit's id as a pair, hence the length of 2. It is kept in a global
    // so that the rows below can change and delete this exit.
    ASSERT_EQ(s.await("mapper.createRoomExit(town, 1, {from_direction: 'North', to_area_id: town.id,"
                      " to_room_number: 2, to_direction: 'South', weight: 2, command: 'climb',"
                      " style: 'Dashed', color: '#00ff00'}).then(id => { globalThis.north = id; return id.length; })"),
              "2");
    // A missing from_direction is an error, while the other fields may be left out.
    EXPECT_EQ(s.await("mapper.createRoomExit(town, 1, {to_room_number: 2})"),
              "rejects: TypeError: missing field `from_direction`");
    // The first 54 characters end just after "`n", which leaves out the long list of accepted
    // directions that follows.
    EXPECT_EQ(s.await("mapper.createRoomExit(town, 1, {from_direction: 'north'})").substr(0, 54),
              "rejects: TypeError: from_direction: unknown variant `n");
    // An explicit null isn't treated as a missing field: it is reported as a wrong type.
    EXPECT_EQ(s.await("mapper.createRoomExit(town, 1, {from_direction: null})"),
              "rejects: TypeError: from_direction: invalid type: null, expected enum");
    // The exit objects have no prototype, so calling toString on one fails with a TypeError. In a
    // change, is_hidden: 1 doesn't count as true. Leaving out the destination clears it, which
    // gives the three empty fields at the end of "North|2|climb|true|false|||". Once the exit is
    // hidden, room A matches an empty list of visible exits, where before it matched North. A
    // colour is stored unchecked, but a style must be a known one. Changing or deleting an exit
    // with an unknown id does nothing and raises no error.
    expect_cases(
        s, {
               {"exits = () => mapper.getAreaById(town.id).room(1).exits; e = exits()[0]; Object.keys(e).join()",
                "id,from_direction,from_area_id,from_room_number,to_direction,to_area_id,to_room_number,is_hidden,"
                "is_closed,is_locked,weight,command,style,color"},
               {"String(e.id) === String(north) && String(e.from_area_id) === String(town.id)", "true"},
               {"[e.from_direction, e.from_room_number, e.to_direction, e.to_room_number, e.weight, e.command].join()",
                "North,1,South,2,2,climb"},
               {"Object.getPrototypeOf(e)", "null"},
               {"(() => { try { return e.toString(); } catch (err) { return err.name; } })()", "TypeError"},
               {"JSON.stringify(e.to_room_number)", "2"},
               {"mapper.listRoomsByTitleDescriptionAndVisibleExits('A', '', ['North']).map(r => r.title).join()", "A"},
               // A change keeps what it does not name, except the destination.
               {"mapper.setRoomExit(town, 1, north, {is_locked: true, is_hidden: 1})", "null"},
               {"e = exits()[0]; [e.from_direction, e.weight, e.command, e.is_locked, e.is_hidden, e.to_direction,"
                " e.to_area_id, e.to_room_number].join('|')",
                "North|2|climb|true|false|||"},
               {"mapper.setRoomExit(town, 1, north, {from_direction: 'East', is_hidden: true, style: 'Meandering',"
                " color: '#ff0000', to_room_number: 2, to_area_id: town.id}); e = exits()[0];"
                " [e.from_direction, e.is_hidden, e.style, e.color, e.to_room_number].join()",
                "East,true,Meandering,#ff0000,2"},
               {"mapper.listRoomsByTitleDescriptionAndVisibleExits('A', '', []).map(r => r.title).join()", "A"},
               {"mapper.setRoomExit(town, 1, north, {color: 'not a colour'}); exits()[0].color", "not a colour"},
               {"mapper.setRoomExit(town, 1, north, {style: 'Wavy'})",
                "throws: TypeError: style: unknown variant `Wavy`, expected one of `Normal`, `Dashed`, `Dotted`, "
                "`Meandering`"},
               {"mapper.setRoomExit(town, 1, [5, 6], {is_locked: false}); exits().length", "1"},
               {"mapper.deleteRoomExit(town, 1, [5, 6])", "null"},
               {"mapper.deleteRoomExit(town, 1, north); exits().length", "0"},
           });
}

}  // namespace

namespace {

// "METHOD target" of each request since `from`, the area id shown as "A".
std::string request_log(const tavrin_test::CloudMapStandin& standin, size_t from, const std::string& area_id) {
    std::string out;
    // The list is copied once, so its size and contents stay fixed during the loop even if another
    // request arrives.
    auto requests = standin.requests();
    for (size_t i = from; i < requests.size(); ++i) {
        // The body is part of the line, so ids inside the JSON are replaced as well as those in
        // the target.
        std::string line = requests[i].method + " " + requests[i].target + " " + requests[i].body;
        size_t start = 0;
        // Each pass copies the text before the next match, writes "A" and goes on after the match,
        // so "/areas/<id>/1" becomes "/areas/A/1". The id must not be empty: an empty one would
        // match at the same place forever.
        for (size_t at; (at = line.find(area_id, start)) != std::string::npos; start = at + area_id.size()) {
            out.append(line, start, at - start);
            out += 'A';
        }
        // Adds what follows the last match, or the whole line when the id doesn't occur in it.
        out.append(line, start);
        out += '\n';
    }
    return out;
}

TEST(MapperOps, TheServiceGetsTheWritesInOrder) {
    MapperScripts s;
    ASSERT_TRUE(s.runtime);
    // The fixture has already loaded the areas, so its request is counted here and left out of the
    // log.
    size_t before = s.standin.requests().size();
    // Only the two creations on the service are awaited; the room, property and rename calls
    // return without waiting. The path lists the starting room as well as the destination, and
    // p[1] is the room number of each step, hence "1,2".
    ASSERT_EQ(
        s.await(
            "(async () => {"
            " globalThis.town = await mapper.createArea('Town');"
            " mapper.createRoom(town, {title: 'Square'});"
            " mapper.createRoom(town, {title: 'Gate'});"
            " await mapper.createRoomExit(town, 1, {from_direction: 'North', to_area_id: town.id, to_room_number: 2});"
            " mapper.setRoomProperty(town, 2, 'shop', 'no');"
            " mapper.renameArea(town, 'City');"
            " return mapper.getPathBetweenRooms(town.id, 1, town.id, 2).map(p => p[1]).join(); })()"),
        "1,2");
    // The last two writes aren't awaited by the script and may still be on their way when it ends.
    // Without this wait the log could be short.
    ASSERT_TRUE(s.standin.wait_for_requests(before + 6));
    // The script created one area in an empty map, so the first entry is that area.
    std::string area_id = s.mapper->atlas()->areas.begin()->first.to_string();
    // The order matters because later writes depend on earlier ones: the exit leads to room 2, so
    // both rooms must reach the service before it. Fields the script left out are sent as null,
    // except that the exit's flags are sent as false and its weight as 1.0.
    EXPECT_EQ(
        request_log(s.standin, before, area_id),
        "POST /areas {\"name\":\"Town\",\"atlas_id\":null}\n"
        "PUT /areas/A/1 "
        "{\"title\":\"Square\",\"description\":null,\"level\":null,\"x\":null,\"y\":null,\"color\":null}\n"
        "PUT /areas/A/2 {\"title\":\"Gate\",\"description\":null,\"level\":null,\"x\":null,\"y\":null,\"color\":null}\n"
        "POST /areas/A/rooms/1/exits {\"from_direction\":\"North\",\"to_area_id\":\"A\",\"to_room_number\":2,"
        "\"to_direction\":null,\"path\":null,\"is_hidden\":false,\"is_closed\":false,\"is_locked\":false,"
        "\"weight\":1.0,\"command\":null}\n"
        "PUT /areas/A/rooms/2/properties/shop {\"value\":\"no\"}\n"
        "PUT /areas/A {\"name\":\"City\",\"atlas_id\":null}\n");
}

TEST(MapperOps, AFailedCreationRejectsAndChangesNothing) {
    MapperScripts s;
    ASSERT_TRUE(s.runtime);
    // The refusal is used up by the next request, so the second createArea below succeeds.
    s.standin.fail(tavrin_test::fail_status(503, "down"));
    EXPECT_EQ(s.await("mapper.createArea('Town')"),
              "rejects: Error: Failed to create map: Network error: HTTP 503 Service Unavailable: down");
    // The area must not appear locally when the service refused it.
    EXPECT_EQ(s.eval("mapper.areas.length"), "0");
    // A name that isn't a string becomes an empty one instead of an error. This area is also the
    // one the exit part below works on.
    EXPECT_EQ(s.await("mapper.createArea(42).then(a => JSON.stringify(a.name))"), "\"\"");
    auto exit_refused = tavrin_test::fail_status(500, "no");
    // Limiting the refusal to POST lets the PUT for the new room through, so that the failure
    // falls on the exit creation.
    exit_refused.method = "POST";
    s.standin.fail(exit_refused);
    EXPECT_EQ(s.await("(async () => { const a = mapper.areas[0]; mapper.createRoom(a, {});"
                      " return mapper.createRoomExit(a, 1, {from_direction: 'Up'}); })()"),
              "rejects: Error: Failed to create map: Network error: HTTP 500 Internal Server Error: no");
    // The room created just before is there, but the refused exit wasn't added to it.
    EXPECT_EQ(s.eval("mapper.areas[0].room(1).exits.length"), "0");
}

}  // namespace
