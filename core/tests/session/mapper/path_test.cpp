// The cheapest path: costs, ties, NaN weights and what is never followed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <random>

#include "core/src/session/runtime/script_engine/mapper/path.h"
#include "test_support/src/lookup_path_search.h"

namespace {

using namespace tavrin_map::models;
using tavrin_core::session::runtime::script_engine::mapper::shortest_path;

const AreaId kArea{{1}};
const AreaId kOther{{2}};
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

struct Edge {
    RoomNumber from;
    RoomNumber to;
    float weight;
    AreaId to_area = kArea;
    bool has_to_room = true;
};

// One area holding rooms 1 to `rooms`, with the exits given in order.
AtlasCache grid(int rooms, std::initializer_list<Edge> edges) {
    std::map<RoomNumber, std::vector<ExitCache>> exits;
    uint8_t next_id = 1;
    for (const Edge& e : edges) {
        ExitCache exit;
        exit.id.bytes[15] = next_id++;
        exit.to_area_id = e.to_area;
        if (e.has_to_room) exit.to_room_number = e.to;
        exit.weight = e.weight;
        exits[e.from].push_back(exit);
    }
    AreaCache area;
    area.id = kArea;
    for (RoomNumber n = 1; n <= rooms; ++n) {
        auto room = std::make_shared<const RoomCache>(RoomCache::blank(n).with_exits(exits[n]));
        area.rooms.push_back(room);
        area.rooms_by_number[n] = room;
        area.max_room_number = n;
    }
    AreaMap areas;
    areas[kArea] = std::make_shared<const AreaCache>(std::move(area));
    return AtlasCache::new_with_areas(std::move(areas));
}

std::string path_text(const AtlasCache& atlas, RoomKey from, RoomKey to) {
    std::string out;
    for (const RoomKey& key : shortest_path(atlas, from, to)) {
        if (!out.empty()) out += ',';
        if (key.area_id != kArea) out += 'x';
        out += std::to_string(key.room_number);
    }
    return out;
}

TEST(ShortestPath, CheapestFirstThenFirstFoundThenNumbersBeforeNaN) {
    struct Case {
        const char* what;
        AtlasCache atlas;
        RoomNumber from;
        RoomKey to;
        const char* expected;
    } cases[] = {
        {"two cheap steps beat one dear", grid(3, {{1, 3, 5}, {1, 2, 1}, {2, 3, 1}}), 1, {kArea, 3}, "1,2,3"},
        {"a tie goes to the path found first",
         grid(4, {{1, 2, 1}, {1, 3, 1}, {2, 4, 1}, {3, 4, 1}}),
         1,
         {kArea, 4},
         "1,2,4"},
        {"a tie goes to the path found first (other order)",
         grid(4, {{1, 3, 1}, {1, 2, 1}, {2, 4, 1}, {3, 4, 1}}),
         1,
         {kArea, 4},
         "1,3,4"},
        {"a NaN route when it is the only one", grid(3, {{1, 2, kNaN}, {2, 3, 1}}), 1, {kArea, 3}, "1,2,3"},
        {"a numeric route beats a NaN one",
         grid(4, {{1, 2, kNaN}, {2, 3, 1}, {1, 4, 50}, {4, 3, 50}}),
         1,
         {kArea, 3},
         "1,4,3"},
        {"a number replaces NaN found earlier", grid(3, {{1, 3, kNaN}, {1, 2, 1}, {2, 3, 1}}), 1, {kArea, 3}, "1,2,3"},
        {"start equals goal, even unloaded", grid(1, {}), 9, {kArea, 9}, "9"},
        {"no exit reaches the goal", grid(3, {{1, 2, 1}}), 1, {kArea, 3}, ""},
        {"an exit without a room is not followed", grid(2, {{1, 2, 1, kArea, false}}), 1, {kArea, 2}, ""},
        {"an unloaded goal that an exit names", grid(1, {{1, 5, 1, kOther}}), 1, {kOther, 5}, "1,x5"},
        {"an unloaded start has no exits", grid(2, {{1, 2, 1}}), 7, {kArea, 2}, ""},
        {"weights are not checked", grid(3, {{1, 3, 0}, {1, 2, -1}, {2, 3, 0}}), 1, {kArea, 3}, "1,2,3"},
        {"a loop of negative weights ends", grid(3, {{1, 2, -1}, {2, 1, -1}, {2, 3, 1}}), 1, {kArea, 3}, "1,2,3"},
    };
    for (auto& c : cases) EXPECT_EQ(path_text(c.atlas, {kArea, c.from}, c.to), c.expected) << c.what;
}

// Random atlases full of ties: two loaded areas, exits into an area that is
// not loaded and to room numbers that no room has, exits without a room
// number, and weights from a few whole numbers (many equal costs), from many
// whole numbers (many equal costs, and more costs at once than the search
// keeps in lanes), from many fractions, with zeros, negative zeros and
// infinity mixed in (no weight below 0, as most maps), or with zeros,
// negative zeros, negatives and NaN mixed in. The search on the dense
// graph must give the rooms of the search on room lookups, pair for pair.
TEST(ShortestPath, SameRoomsAsTheSearchOnRoomLookups) {
    const AreaId unloaded{{3}};
    std::mt19937 random(20261217);
    auto pick = [&](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
    constexpr int kRooms = 40;
    size_t found = 0;
    for (int round = 0; round < 100; ++round) {
        int kind = round % 5;
        auto weight = [&]() -> float {
            if (kind == 0) return static_cast<float>(1 + pick(3));
            if (kind == 1) return static_cast<float>(1 + pick(12));
            if (kind == 2) return static_cast<float>(pick(1000)) / 7.0f;
            if (kind == 3) {
                const float plain[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.0f, 0.5f, std::numeric_limits<float>::infinity()};
                return plain[pick(7)];
            }
            const float odd[] = {0.0f, -0.0f, 1.0f, 1.0f, 2.0f, -1.0f, 0.5f, kNaN};
            return odd[pick(8)];
        };
        AreaMap areas;
        uint32_t exit_serial = 0;
        for (const AreaId& id : {kArea, kOther}) {
            AreaCache area;
            area.id = id;
            for (RoomNumber n = 1; n <= kRooms; ++n) {
                std::vector<ExitCache> exits;
                for (int e = pick(6); e > 0; --e) {
                    ExitCache exit;
                    ++exit_serial;
                    std::memcpy(exit.id.bytes.data(), &exit_serial, sizeof exit_serial);
                    int where = pick(20);
                    exit.to_area_id = where == 0 ? unloaded : where < 4 ? (id == kArea ? kOther : kArea) : id;
                    if (pick(25) != 0) exit.to_room_number = 1 + pick(kRooms + 3);
                    exit.weight = weight();
                    exits.push_back(exit);
                }
                auto room = std::make_shared<const RoomCache>(RoomCache::blank(n).with_exits(std::move(exits)));
                area.rooms.push_back(room);
                area.rooms_by_number[n] = room;
                area.max_room_number = n;
            }
            areas[id] = std::make_shared<const AreaCache>(std::move(area));
        }
        AtlasCache atlas = AtlasCache::new_with_areas(std::move(areas));
        const AreaId ids[] = {kArea, kOther, unloaded};
        for (int query = 0; query < 60; ++query) {
            RoomKey from{ids[pick(10) == 0 ? 2 : pick(2)], 1 + pick(kRooms + 3)};
            RoomKey to{ids[pick(10) == 0 ? 2 : pick(2)], 1 + pick(kRooms + 3)};
            if (query % 15 == 0) to = from;
            auto expected = tavrin_test::lookup_shortest_path(atlas, from, to);
            ASSERT_EQ(shortest_path(atlas, from, to), expected)
                << "round " << round << ": " << from.debug() << " to " << to.debug();
            found += expected.size() > 1;
        }
    }
    EXPECT_GT(found, 1500u);  // the rounds are not all trivially empty
}

}  // namespace
