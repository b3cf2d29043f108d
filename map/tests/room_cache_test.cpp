/*
 * Checks what RoomCache derives from a plain room record and how those derived values follow later
 * updates. Records come from room_record and exits from exit_to, so the expected texts and
 * coordinates rest on the values set in these two helpers. RoomCache::from turns a record into a
 * cached room, and the tests read its search key, parsed colours, property map and exit bits.
 * apply_updates is then called on such rooms and on a blank one, and the returned room is compared
 * with the one it started from.
 */
#include "map/src/models/room_cache.h"

#include <gtest/gtest.h>

namespace tavrin_map::models {
namespace {

constexpr float g = 128.0f / 255.0f;

Exit exit_to(ExitDirection from, bool hidden, uint8_t id = 1) {
    Exit e;
    e.id.bytes[15] = id;
    e.from_direction = from;
    e.is_hidden = hidden;
    e.weight = 1;
    return e;
}

RoomWithDetails room_record(std::string color = "") {
    RoomWithDetails r;
    r.room_number = 3;
    r.title = "Road";
    r.description = "A dusty road.";
    r.level = 1;
    r.x = 2;
    r.y = -4;
    r.color = std::move(color);
    return r;
}

TEST(RoomCache, ColoursParseOrFallBackToGrey) {
    const std::pair<const char*, Rgba> cases[] = {
        {"#ff0000", {1, 0, 0, 1}},
        {"", {g, g, g, 1}},
        {"xyz", {g, g, g, 1}},
        {"rgba(0, 0, 0, 0.333)", {0, 0, 0, 0.33f}},
    };
    for (const auto& [text, rgba] : cases) {
        RoomCache room = RoomCache::from(room_record(text));
        EXPECT_EQ(room.color_rgba, rgba) << text;
        EXPECT_EQ(room.color, text);
    }
}

TEST(RoomCache, FromRecord) {
    RoomWithDetails r = room_record();
    r.properties = {{"terrain", "road"}, {"terrain", "mud"}, {"zone", "1"}};
    r.exits = {exit_to(ExitDirection::North, false, 1), exit_to(ExitDirection::North, false, 2),
               exit_to(ExitDirection::Northwest, true, 3), exit_to(ExitDirection::Southeast, false, 4)};
    r.exits[0].color = "blue";
    r.exits[0].command = "open door";
    RoomCache room = RoomCache::from(r);
    EXPECT_EQ(room.search_key, "Road\r\nA dusty road.");
    // North is bit 0x1 and Southeast is 0x80, which together make 0x81. The second North exit sets
    // the same bit again, and the hidden Northwest exit (0x200) adds nothing.
    EXPECT_EQ(room.visible_exits.bits, 0x81);
    // Of two properties with the same name the later one wins, so three pairs leave two entries.
    EXPECT_EQ(room.properties.at("terrain"), "mud");
    EXPECT_EQ(room.properties.size(), 2u);
    ASSERT_EQ(room.exits.size(), 4u);
    EXPECT_EQ(room.exits[0].color, "blue");
    EXPECT_EQ(room.exits[0].color_rgba, (Rgba{0, 0, 1, 1}));
    EXPECT_EQ(room.exits[0].command, "open door");
    EXPECT_FALSE(room.exits[1].color);
    EXPECT_FALSE(room.exits[1].command);
    EXPECT_FALSE(room.exits[1].path);
    EXPECT_EQ(room.exits[1].color_rgba, kDefaultColor);

    RoomWithDetails hidden = room_record();
    hidden.exits = {exit_to(ExitDirection::Up, true)};
    EXPECT_EQ(RoomCache::from(hidden).visible_exits.bits, 0);
}

TEST(RoomCache, ExitBitsFollowTheirOwnOrder) {
    const std::pair<ExitDirection, uint16_t> cases[] = {
        {ExitDirection::North, 0x1},       {ExitDirection::Down, 0x20},      {ExitDirection::Northeast, 0x40},
        {ExitDirection::Northwest, 0x200}, {ExitDirection::Southeast, 0x80}, {ExitDirection::Southwest, 0x100},
        {ExitDirection::Other, 0x2000},
    };
    for (const auto& [d, bit] : cases) EXPECT_EQ(ExitBitfield::bit(d), bit) << to_string(d);
}

TEST(RoomCache, ApplyUpdates) {
    RoomCache room = RoomCache::from(room_record("red"));
    EXPECT_EQ(room.apply_updates({}), room);

    RoomCache described = room.apply_updates({.description = "Mud."});
    EXPECT_EQ(described.title, "Road");
    // The search key is built from title and description, so a new description must rebuild it
    // with the old title.
    EXPECT_EQ(described.search_key, "Road\r\nMud.");

    // An empty colour is a value that was set, not a missing one: it replaces "red" and falls back
    // to the default. Leaving y out keeps -4.
    RoomCache moved = room.apply_updates({.level = -2, .x = 5, .color = ""});
    EXPECT_EQ(moved.search_key, room.search_key);
    EXPECT_EQ(moved.level, -2);
    EXPECT_EQ(moved.x, 5);
    EXPECT_EQ(moved.y, -4);
    EXPECT_EQ(moved.color, "");
    EXPECT_EQ(moved.color_rgba, kDefaultColor);

    RoomCache blank = RoomCache::blank(9);
    // A change that touches neither title nor description leaves the blank room's key empty.
    // Setting a title writes the separator too, even with no description after it.
    EXPECT_EQ(blank.apply_updates({.level = 1}).search_key, "");
    EXPECT_EQ(blank.apply_updates({.title = "abc"}).search_key, "abc\r\n");
    EXPECT_EQ(blank.room_number, 9);
    EXPECT_EQ(blank.color_rgba, kDefaultColor);
}

}  // namespace
}  // namespace tavrin_map::models
