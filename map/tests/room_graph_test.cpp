/*
 * Builds a small atlas by hand and checks the graph that room_graph derives from it. Rooms become
 * the first nodes, and destinations that exits name but no area holds become the nodes after them.
 * exit_to, area and sample_atlas make the input, and edges_text turns the edges of one node into a
 * short text to compare. The last test covers the graph's lifetime: one graph for all readers of
 * an atlas, and a different one for a changed or reassigned atlas.
 */
#include "map/src/models/room_graph.h"

#include <gtest/gtest.h>

#include <thread>

#include "map/src/models/atlas_cache.h"

namespace tavrin_map::models {
namespace {

const AreaId kA{{1}};
const AreaId kB{{2}};
const AreaId kUnloaded{{3}};

ExitCache exit_to(std::optional<AreaId> area, std::optional<RoomNumber> room, float weight) {
    // The counter gives successive exits different ids across the whole test program; as one byte
    // it would repeat after 256 exits.
    static uint8_t serial = 0;
    ExitCache exit;
    exit.id.bytes[15] = ++serial;
    exit.to_area_id = area;
    exit.to_room_number = room;
    exit.weight = weight;
    return exit;
}

AreaCachePtr area(const AreaId& id, std::vector<RoomCache> rooms) {
    AreaCache out;
    out.id = id;
    for (RoomCache& room : rooms) {
        auto ptr = std::make_shared<const RoomCache>(std::move(room));
        out.rooms.push_back(ptr);
        // A repeated room number overwrites the map entry but stays in the rooms list, so the list
        // can hold more rooms than the map. The sample atlas uses this for room 2.
        out.rooms_by_number[ptr->room_number] = ptr;
        out.max_room_number = std::max(out.max_room_number, ptr->room_number);
    }
    return std::make_shared<const AreaCache>(std::move(out));
}

// Area A has rooms 1, 2 and 4, room 2 twice (the later one counts); area B
// has rooms 1 and 1000000, numbers too far apart for a number range.
AtlasCache sample_atlas() {
    AreaMap areas;
    // Of the seven exits of room 1, the one with no room number and the one with no area make no
    // edge, which leaves five.
    areas[kA] =
        area(kA, {RoomCache::blank(1).with_exits({exit_to(kA, 2, 1.5f), exit_to(kA, std::nullopt, 1),
                                                  exit_to(std::nullopt, 2, 1), exit_to(kUnloaded, 7, 2),
                                                  exit_to(kB, 1, 3), exit_to(kA, 3, 0.5f), exit_to(kB, 1000000, 6)}),
                  RoomCache::blank(2).with_exits({exit_to(kA, 1, 9)}), RoomCache::blank(4),
                  RoomCache::blank(2).with_exits({exit_to(kA, 1, 1), exit_to(kUnloaded, 7, 4)})});
    areas[kB] = area(kB, {RoomCache::blank(1), RoomCache::blank(1000000).with_exits({exit_to(kA, 4, 2)})});
    return AtlasCache::new_with_areas(std::move(areas));
}

std::string edges_text(const RoomGraph& graph, const RoomKey& key) {
    std::string out;
    // Edges are written in graph order as area byte, room number and weight. The weight text is
    // cut to three characters: 1.5 gives "1.500000" and then "1.5".
    for (const RoomGraph::Edge& edge : graph.edges(graph.find(key))) {
        const RoomKey& to = graph.key(edge.to);
        if (!out.empty()) out += ' ';
        out += std::to_string(to.area_id.bytes[0]);
        out += '/';
        out += std::to_string(to.room_number);
        out += ':';
        out += std::to_string(edge.weight).substr(0, 3);
    }
    return out;
}

TEST(RoomGraph, RoomsThenUnloadedDestinationsWithTheExitsThatNameBoth) {
    AtlasCache atlas = sample_atlas();
    const RoomGraph& graph = atlas.room_graph();
    // The five rooms are 1, 2 and 4 of A and 1 and 1000000 of B. Room 7 of the unloaded area and
    // the absent room 3 of A raise the nodes to seven. The edges are five from A's room 1, two
    // from its room 2 and one from B's room 1000000.
    EXPECT_EQ(graph.room_count(), 5u);
    EXPECT_EQ(graph.node_count(), 7u);
    EXPECT_EQ(graph.edge_count(), 8u);
    for (RoomGraph::Node n = 0; n < graph.node_count(); ++n) EXPECT_EQ(graph.find(graph.key(n)), n);
    for (const RoomKey& room : {RoomKey{kA, 1}, {kA, 2}, {kA, 4}, {kB, 1}, {kB, 1000000}})
        EXPECT_LT(graph.find(room), 5u) << room.debug();
    for (const RoomKey& destination : {RoomKey{kUnloaded, 7}, {kA, 3}}) {
        EXPECT_GE(graph.find(destination), 5u) << destination.debug();
        EXPECT_LT(graph.find(destination), 7u) << destination.debug();
    }
    for (const RoomKey& nowhere : {RoomKey{kB, 2}, {kA, 5}, {kA, 0}, {kB, 999999}, {kUnloaded, 8}})
        EXPECT_EQ(graph.find(nowhere), RoomGraph::kNoNode) << nowhere.debug();

    EXPECT_EQ(edges_text(graph, {kA, 1}), "1/2:1.5 3/7:2.0 2/1:3.0 1/3:0.5 2/1000000:6.0");
    // The weight is 1 and not 9, because the later of the two rooms numbered 2 supplies the exits.
    EXPECT_EQ(edges_text(graph, {kA, 2}), "1/1:1.0 3/7:4.0");
    EXPECT_EQ(edges_text(graph, {kB, 1000000}), "1/4:2.0");
    EXPECT_EQ(edges_text(graph, {kB, 1}), "");
    EXPECT_EQ(edges_text(graph, {kUnloaded, 7}), "");
    EXPECT_EQ(edges_text(graph, {kA, 3}), "");

    EXPECT_EQ(RoomGraph::build({}).node_count(), 0u);
    EXPECT_EQ(RoomGraph{}.find({kA, 1}), RoomGraph::kNoNode);
}

TEST(RoomGraph, BuiltOncePerSnapshotAndNeverCarriedIntoAChangedCopy) {
    auto atlas = std::make_shared<const AtlasCache>(sample_atlas());
    std::vector<const RoomGraph*> seen(8);
    std::vector<std::thread> readers;
    // Each thread writes its own slot of a vector that is already full size, so the slots need no
    // lock. The joins below must come before the slots are read.
    for (size_t i = 0; i < seen.size(); ++i) readers.emplace_back([&, i] { seen[i] = &atlas->room_graph(); });
    for (auto& reader : readers) reader.join();
    for (const RoomGraph* graph : seen) EXPECT_EQ(graph, seen[0]);

    // A write: the new snapshot has room 3, and its own graph.
    AtlasCache changed =
        atlas->insert_area(kB, area(kB, {RoomCache::blank(1), RoomCache::blank(3).with_exits({exit_to(kA, 1, 1)})}));
    EXPECT_NE(&changed.room_graph(), seen[0]);
    EXPECT_NE(changed.room_graph().find({kB, 3}), RoomGraph::kNoNode);
    EXPECT_EQ(atlas->room_graph().find({kB, 3}), RoomGraph::kNoNode);

    // Assigning a new atlas over one whose graph was built drops that graph.
    AtlasCache reused = sample_atlas();
    // Reading the graph here makes it exist before the assignment; without this call the test
    // would not show that an old graph is dropped.
    EXPECT_EQ(reused.room_graph().find({kB, 3}), RoomGraph::kNoNode);
    reused = changed;
    EXPECT_NE(reused.room_graph().find({kB, 3}), RoomGraph::kNoNode);
}

}  // namespace
}  // namespace tavrin_map::models
