/*
 * Checks how an `AreaCache` is derived from an area record and how changes to it produce new
 * snapshots. Fixture helpers build small records, `new_with_area` turns them into caches, and the
 * tests compare connections, lookups, room order and revision. Connections are compared as sorted
 * text lines, so a whole case reads as a short list. The upsert tests keep the old cache beside
 * the new one, to show which parts are shared and that the old one stays as it was.
 */
#include "map/src/models/area_cache.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "map/tests/map_fixtures.h"

namespace tavrin_map::models {
namespace {

using namespace fixtures;
using D = ExitDirection;

// `kHere` is the area under test. `kThere` appears only as an exit's destination; no area is built
// for it.
const AreaId kHere = area_id(1);
const AreaId kThere = area_id(2);

// One line per connection, sorted, so the order of the rooms map plays no part.
std::vector<std::string> lines(const AreaCache& area) {
    std::vector<std::string> out;
    for (const RoomConnection& c : area.room_connections) {
        // A full line reads "1 North L0 -> SameLevel 2 South at 2 two-way": start room, direction
        // and level, then the kind of end and its details.
        std::string line = std::to_string(c.room->room_number) + " " + std::string(to_string(c.from_direction)) + " L" +
                           std::to_string(c.level) + " -> ";
        std::visit(
            [&](const auto& end) {
                using E = std::decay_t<decltype(end)>;
                // The branches must be `if constexpr`, because the alternatives have different
                // members and a plain `if` would have to compile each branch for each type. The
                // last branch takes whatever is left, so a new kind of end would be printed as
                // SameLevel or fail to compile.
                if constexpr (std::is_same_v<E, RoomConnectionEnd::Unconnected>)
                    line += "Unconnected";
                else if constexpr (std::is_same_v<E, RoomConnectionEnd::OtherArea>)
                    line += "OtherArea " + std::string(end.area_id == kHere ? "here" : "there");
                else if constexpr (std::is_same_v<E, RoomConnectionEnd::OtherLevel>)
                    line += "OtherLevel " + std::to_string(end.room->room_number) + " " +
                            std::string(to_string(end.to_direction)) + " L" + std::to_string(end.level);
                else
                    line += "SameLevel " + std::to_string(end.room->room_number) + " " +
                            std::string(to_string(end.to_direction)) + " at " + std::to_string(int(end.x));
            },
            c.end);
        if (c.is_two_way) line += " two-way";
        out.push_back(line);
    }
    // The order is that of text, not of numbers, and the expected lists have to be written in it:
    // "1 East", "1 In", "1 Out", "1 West".
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AreaCache, RoomConnections) {
    struct Case {
        const char* name;
        std::vector<RoomWithDetails> rooms;
        std::vector<std::string> expected;
        // The same pair seen from its other room, when the rooms map walks that one first.
        std::vector<std::string> or_else = {};
    };
    // On one level, a pair of exits that name each other's directions merges into one line; if one
    // side lacks its to-direction, both lines stay and neither is two-way. Across levels there is
    // a line on each level, even when only one room has an exit. An exit to this area with no room
    // number, or with the absent room 99, ends as OtherArea here, while one without an area is
    // Unconnected although it names room 1. With room 7 held twice, only the later room's exit
    // gives a line.
    const Case cases[] = {
        {"two-way pair",
         {room(1, "A", "", 0, {exit(1, D::North, kHere, 2, D::South)}),
          room(2, "B", "", 0, {exit(2, D::South, kHere, 1, D::North)})},
         {"1 North L0 -> SameLevel 2 South at 2 two-way"},
         {"2 South L0 -> SameLevel 1 North at 1 two-way"}},
        {"reverse without to-direction",
         {room(1, "A", "", 0, {exit(1, D::North, kHere, 2, D::South)}),
          room(2, "B", "", 0, {exit(2, D::South, kHere, 1)})},
         {"1 North L0 -> SameLevel 2 South at 2", "2 South L0 -> SameLevel 1 Other at 1"}},
        {"across levels",
         {room(1, "A", "", 0, {exit(1, D::Up, kHere, 2)}), room(2, "B", "", 1)},
         {"1 Up L0 -> OtherLevel 2 Other L1", "2 Other L1 -> OtherLevel 1 Up L0"}},
        {"two-way across levels",
         {room(1, "A", "", 0, {exit(1, D::Up, kHere, 2, D::Down)}),
          room(2, "B", "", 1, {exit(2, D::Down, kHere, 1, D::Up)})},
         {"1 Up L0 -> OtherLevel 2 Down L1 two-way", "2 Down L1 -> OtherLevel 1 Up L0 two-way"}},
        {"ends that cannot be drawn here",
         {room(1, "A", "", 0,
               {exit(1, D::East, kThere, 1), exit(2, D::West, kHere, std::nullopt), exit(3, D::In, kHere, 99),
                exit(4, D::Out, std::nullopt, 1)})},
         {"1 East L0 -> OtherArea there", "1 In L0 -> OtherArea here", "1 Out L0 -> Unconnected",
          "1 West L0 -> OtherArea here"}},
        {"duplicate room numbers use the later room",
         {room(7, "first", "", 0, {exit(1, D::North, kHere, 8)}), room(8, "B"),
          room(7, "second", "", 0, {exit(2, D::South, kHere, 8)})},
         {"7 South L0 -> SameLevel 8 Other at 8"}},
    };
    for (const Case& c : cases) {
        // The helper needs its `fixtures::` prefix, because the variable being declared is also
        // called `area` and already hides it in its own initializer.
        AreaCache area = AreaCache::new_with_area(fixtures::area(kHere, c.rooms));
        auto got = lines(area);
        // A case with an alternative passes silently when `expected` matches; otherwise the result
        // must equal `or_else`. A case without one is always compared with `expected`.
        if (got != c.expected || c.or_else.empty()) {
            EXPECT_EQ(got, c.or_else.empty() ? c.expected : c.or_else) << c.name;
        }
    }
}

TEST(AreaCache, NewWithArea) {
    AreaCache empty = AreaCache::new_with_area(area(kHere, {}));
    EXPECT_EQ(empty.max_room_number, 0);
    EXPECT_TRUE(empty.room_connections.empty());

    // With only negative numbers the maximum is -3, not 0, so 0 is the answer for an empty area
    // and not a lower bound.
    EXPECT_EQ(AreaCache::new_with_area(area(kHere, {room(-5), room(-3)})).max_room_number, -3);

    // Both rooms numbered 7 stay in the list in record order, while lookup by number gives the
    // later one. The repeated property key likewise keeps its last value.
    AreaWithDetails record = area(kHere, {room(7, "first"), room(2), room(7, "second")}, 41);
    record.properties = {{"a", "1"}, {"a", "2"}};
    AreaCache dup = AreaCache::new_with_area(record);
    ASSERT_EQ(dup.rooms.size(), 3u);
    EXPECT_EQ(dup.rooms[0]->title, "first");
    EXPECT_EQ(dup.get_room(7)->title, "second");
    EXPECT_EQ(dup.max_room_number, 7);
    // Building a cache takes over the record's revision unchanged; the upserts below are what
    // raise it.
    EXPECT_EQ(dup.rev, 41);
    EXPECT_EQ(dup.properties.at("a"), "2");
    EXPECT_EQ(dup.get_room(3), nullptr);
}

TEST(AreaCache, UpsertRoomCache) {
    AreaCache area = AreaCache::new_with_area(fixtures::area(kHere, {room(1), room(2, "B"), room(4)}, 5));
    auto changed = std::make_shared<const RoomCache>(area.get_room(2)->apply_updates({.title = "B2"}));
    AreaCache next = area.upsert_room_cache(2, changed);
    ASSERT_EQ(next.rooms.size(), 3u);
    // The replacement is the very object passed in, and it moves to the end: rooms 1, 2, 4 become
    // 1, 4, 2.
    EXPECT_EQ(next.rooms.back(), changed);
    EXPECT_EQ(next.rooms[0]->room_number, 1);
    EXPECT_EQ(next.rooms[1]->room_number, 4);
    EXPECT_EQ(next.rev, 6);
    EXPECT_EQ(next.max_room_number, 4);
    // This compares pointers, so an equal copy of room 1 would fail.
    EXPECT_EQ(next.rooms[0], area.rooms[0]) << "unchanged rooms are shared";
    EXPECT_EQ(area.get_room(2)->title, "B") << "the old snapshot is untouched";

    // A number not yet present is added, which raises the maximum from 4 to 10.
    EXPECT_EQ(area.upsert_room_cache(10, std::make_shared<const RoomCache>(RoomCache::blank(10))).max_room_number, 10);
}

TEST(AreaCache, UpsertExit) {
    AreaCache area = AreaCache::new_with_area(fixtures::area(
        kHere, {room(1, "A", "", 0, {exit(1, D::North, kHere, 2, D::South), exit(2, D::East, kThere, 5)}), room(2)}));
    auto added = area.upsert_exit(1, ExitCache::from(exit(3, D::Up, std::nullopt, std::nullopt)));
    ASSERT_TRUE(added);
    // The reference stays valid because `added` keeps the new area, and with it the room, alive.
    const RoomCache& with_new = *added->get_room(1);
    ASSERT_EQ(with_new.exits.size(), 3u);
    EXPECT_EQ(with_new.exits.back().from_direction, D::Up);
    // North, East and Up are all visible, and each contributes a bit, 0x13 together.
    EXPECT_EQ(with_new.visible_exits.bits, 0x1 | 0x2 | 0x10);

    // It has the id of the existing north exit, so the upsert replaces that exit: the count stays
    // 2, East moves to the front and the hidden exit goes last. Being hidden, it drops out of the
    // visible bits, which leaves East's 0x2.
    Exit hidden_north = exit(1, D::North, kHere, 2, D::South);
    hidden_north.is_hidden = true;
    auto replaced = area.upsert_exit(1, ExitCache::from(hidden_north));
    ASSERT_TRUE(replaced);
    const RoomCache& with_changed = *replaced->get_room(1);
    ASSERT_EQ(with_changed.exits.size(), 2u);
    EXPECT_EQ(with_changed.exits[0].from_direction, D::East);
    EXPECT_TRUE(with_changed.exits[1].is_hidden);
    EXPECT_EQ(with_changed.visible_exits.bits, 0x2);
    EXPECT_EQ(replaced->rev, area.rev + 1);

    // The area has no room 3, and an exit does not create one: the result holds an error that
    // names the room and the area.
    auto missing = area.upsert_exit(3, ExitCache::from(hidden_north));
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().to_string(), "Room 3 not found in area " + kHere.to_string());
}

}  // namespace
}  // namespace tavrin_map::models
