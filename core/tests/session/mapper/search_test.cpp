// Room search by title, description and visible exits, and paths, from scripts.

#include <gtest/gtest.h>

#include "core/tests/session/mapper/mapper_fixture.h"

namespace {

using tavrin_mapper_test::MapperScripts;

// Builds one small map through script calls, then runs every query against it. The three rooms
// titled Hall share title and description, so only their visible exits can tell them apart.
TEST(MapperSearch, FindsRoomsByExactTextsAndTheExactSetOfVisibleExits) {
    MapperScripts s;
    ASSERT_TRUE(s.runtime);
    // Room numbers count up within each area, so the third room made in area one gets 3 although
    // four rooms exist by then. Both areas are kept on globalThis because the later scripts refer
    // to them by name.
    ASSERT_EQ(s.await("Promise.all([mapper.createArea('One'), mapper.createArea('Two')]).then(([a, b]) => {"
                      " globalThis.one = a; globalThis.two = b;"
                      " mapper.createRoom(one, {title: 'Hall', description: 'Big'});"          // one 1
                      " mapper.createRoom(two, {title: 'Hall', description: 'Big'});"          // two 1
                      " mapper.createRoom(one, {title: 'Hall', description: 'Big'});"          // one 2
                      " return mapper.createRoom(one, {title: '42', description: 'x'}); })"),  // one 3
              "3");
    // Room one 1 shows North and South, since its East exit is hidden; room one 2 shows all three,
    // and two 1 has none. The two exits with a destination form the only route, one 1 to one 2 to
    // two 1, and nothing leads back, so the reverse path has length 0.
    ASSERT_EQ(
        s.await(
            "(async () => {"
            " await mapper.createRoomExit(one, 1, {from_direction: 'North', to_area_id: one.id, to_room_number: 2});"
            " await mapper.createRoomExit(one, 1, {from_direction: 'South'});"
            " await mapper.createRoomExit(one, 1, {from_direction: 'East', is_hidden: true});"
            " await mapper.createRoomExit(one, 2, {from_direction: 'North'});"
            " await mapper.createRoomExit(one, 2, {from_direction: 'South', to_area_id: two.id, to_room_number: 1});"
            " await mapper.createRoomExit(one, 2, {from_direction: 'East'});"
            " return 'ok'; })()"),
        "ok");
    // Turns a search call into a script that yields text such as "one1,two1", or an empty string
    // when no room matches. Sorting keeps the order of the results out of the comparison, and ids
    // are compared as strings so that separate objects for the same id still match.
    auto where = [](const char* call) {
        return std::string("mapper.") + call +
               ".map(r => (String(r.area_id) === String(one.id) ? 'one' : 'two') + r.room_number).sort().join()";
    };
    // A thrown error comes back as text starting with "throws: ", so failures sit in the same
    // table as results. The exit cases show that order and repeats in the list don't matter, but a
    // missing or extra direction does.
    struct Case {
        std::string code;
        const char* expected;
    } cases[] = {
        {where("listRoomsByTitleAndDescription('Hall', 'Big')"), "one1,one2,two1"},
        {where("listRoomsByTitleAndDescription('hall', 'Big')"), ""},
        {where("listRoomsByTitleAndDescription('Hall ', 'Big')"), ""},
        {where("listRoomsByTitleAndDescription(42, 'x')"), "one3"},
        {where("listRoomsByTitleDescriptionAndVisibleExits('Hall', 'Big', ['North', 'South'])"), "one1"},
        {where("listRoomsByTitleDescriptionAndVisibleExits('Hall', 'Big', ['South', 'North', 'North'])"), "one1"},
        {where("listRoomsByTitleDescriptionAndVisibleExits('Hall', 'Big', ['North', 'South', 'East'])"), "one2"},
        {where("listRoomsByTitleDescriptionAndVisibleExits('Hall', 'Big', [])"), "two1"},
        {"mapper.listRoomsByTitleDescriptionAndVisibleExits('Hall', 'Big', 'North')",
         "throws: TypeError: invalid type: string, expected array"},
        {"mapper.listRoomsByTitleDescriptionAndVisibleExits('Hall', 'Big', [1])",
         "throws: TypeError: direction: invalid type: number, expected enum"},
        {"mapper.listRoomsByTitleAndDescription(Symbol('t'), 'x')",
         "throws: TypeError: Cannot convert a Symbol value to a string"},
        {"JSON.stringify(mapper.getPathBetweenRooms(one.id, 1, two.id, 1).map(([a, n]) => "
         "(String(a) === String(one.id) ? 'one' : 'two') + n))",
         "[\"one1\",\"one2\",\"two1\"]"},
        {"mapper.getPathBetweenRooms(two.id, 1, one.id, 1).length", "0"},
        {"mapper.getPathBetweenRooms([1, 2], 5, [1, 2], 5).length", "1"},
        {"mapper.getPathBetweenRooms(one.id, '1', one.id, 2)", "throws: TypeError: expected i32"},
    };
    for (const auto& c : cases) EXPECT_EQ(s.eval(c.code), c.expected) << c.code;
}

}  // namespace
