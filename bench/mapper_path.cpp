// The map ops' path search and room search on a 100,000-room grid.
//
// PathSearch: the cheapest path over 500 steps (corner to the grid's middle)
// on the atlas's dense room graph, against a plain breadth-first search over
// the same graph; and the same two searches on room lookups in the atlas (the
// search as it was before the graph), for scale. The graph is built once per
// snapshot: GraphBuild measures that, FirstSearchOnNewSnapshot a search that
// pays for it (the first after a map write).
// TitleSearch: the index lookup of the search by title and description, with
// the hits copied out, on atlases of growing size (it should not grow).
#include <benchmark/benchmark.h>

#include <deque>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/session/runtime/script_engine/mapper/path.h"
#include "map/src/models/atlas_cache.h"
#include "test_support/src/lookup_path_search.h"

namespace {

using namespace tavrin_map::models;
using tavrin_core::session::runtime::script_engine::mapper::shortest_path;
using tavrin_test::lookup_shortest_path;

const AreaId kArea{{0x42}};

// A side x side grid; every room has exits to its four neighbours (weight 1),
// titles repeat every 97 rooms.
AtlasCache make_grid(int side) {
    AreaCache area;
    area.id = kArea;
    auto number = [side](int x, int y) { return y * side + x + 1; };
    ExitDirection dirs[] = {ExitDirection::East, ExitDirection::West, ExitDirection::South, ExitDirection::North};
    int dx[] = {1, -1, 0, 0}, dy[] = {0, 0, 1, -1};
    uint32_t exit_serial = 0;
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x) {
            std::vector<ExitCache> exits;
            for (int d = 0; d < 4; ++d) {
                int nx = x + dx[d], ny = y + dy[d];
                if (nx < 0 || ny < 0 || nx >= side || ny >= side) continue;
                ExitCache exit;
                ++exit_serial;
                std::memcpy(exit.id.bytes.data(), &exit_serial, sizeof exit_serial);
                exit.from_direction = dirs[d];
                exit.to_area_id = kArea;
                exit.to_room_number = number(nx, ny);
                exit.weight = 1;
                exits.push_back(exit);
            }
            RoomCache room = RoomCache::blank(number(x, y)).with_exits(std::move(exits));
            room =
                room.apply_updates({.title = "Room " + std::to_string(number(x, y) % 97), .description = "A plain."});
            auto ptr = std::make_shared<const RoomCache>(std::move(room));
            area.rooms.push_back(ptr);
            area.rooms_by_number[ptr->room_number] = ptr;
            area.max_room_number = ptr->room_number;
        }
    AreaMap areas;
    areas[kArea] = std::make_shared<const AreaCache>(std::move(area));
    return AtlasCache::new_with_areas(std::move(areas));
}

constexpr int kSide = 317;  // 100,489 rooms
const AtlasCache& grid() {
    static const AtlasCache atlas = make_grid(kSide);
    return atlas;
}

// 250 steps east and 250 south.
const RoomKey kStart{kArea, 1};
const RoomKey kGoal{kArea, 250 * kSide + 250 + 1};

// Breadth-first over the dense room graph: the baseline of the path search.
// Its tables are kept from one run to the next, as the path search keeps its.
std::vector<RoomKey> bfs_graph(const AtlasCache& atlas, const RoomKey& start, const RoomKey& goal) {
    using Node = RoomGraph::Node;
    static std::vector<Node> previous;
    static std::vector<Node> queue;
    const RoomGraph& graph = atlas.room_graph();
    Node from = graph.find(start), to = graph.find(goal);
    if (from == RoomGraph::kNoNode || to == RoomGraph::kNoNode) return {};
    previous.assign(graph.node_count(), RoomGraph::kNoNode);
    queue.clear();
    queue.push_back(from);
    previous[from] = from;
    for (size_t head = 0; head < queue.size(); ++head) {
        Node at = queue[head];
        if (at == to) {
            std::vector<RoomKey> path{graph.key(at)};
            while (at != from) path.push_back(graph.key(at = previous[at]));
            return {path.rbegin(), path.rend()};
        }
        for (const RoomGraph::Edge& edge : graph.edges(at)) {
            if (previous[edge.to] != RoomGraph::kNoNode) continue;
            previous[edge.to] = at;
            queue.push_back(edge.to);
        }
    }
    return {};
}

// Breadth-first over the exits and room lookups of the atlas.
std::vector<RoomKey> bfs_lookups(const AtlasCache& atlas, const RoomKey& start, const RoomKey& goal) {
    std::unordered_map<RoomKey, RoomKey> previous;
    std::deque<RoomKey> queue{start};
    previous.emplace(start, start);
    while (!queue.empty()) {
        RoomKey at = queue.front();
        queue.pop_front();
        if (at == goal) {
            std::vector<RoomKey> path{at};
            while (!(at == start)) path.push_back(at = previous.at(at));
            return {path.rbegin(), path.rend()};
        }
        RoomCachePtr room = atlas.rooms_by_key.find(at);
        if (!room) continue;
        for (const ExitCache& exit : room->exits) {
            if (!exit.to_area_id || !exit.to_room_number) continue;
            RoomKey next{*exit.to_area_id, *exit.to_room_number};
            if (previous.emplace(next, at).second) queue.push_back(next);
        }
    }
    return {};
}

template <auto Search>
void BM_PathSearch500Steps(benchmark::State& state) {
    const AtlasCache& atlas = grid();
    atlas.room_graph();  // built once per snapshot; measured by GraphBuild
    for (auto _ : state) {
        auto path = Search(atlas, kStart, kGoal);
        if (path.size() != 501) state.SkipWithError("wrong path length");
        benchmark::DoNotOptimize(path);
    }
}
BENCHMARK(BM_PathSearch500Steps<shortest_path>)->Name("BM_PathSearch_Dijkstra500Steps")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathSearch500Steps<bfs_graph>)->Name("BM_PathSearch_BfsBaseline500Steps")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathSearch500Steps<lookup_shortest_path>)
    ->Name("BM_PathSearch_LookupDijkstra500Steps")
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PathSearch500Steps<bfs_lookups>)->Name("BM_PathSearch_LookupBfs500Steps")->Unit(benchmark::kMillisecond);

// Building the dense graph of the 100,489-room snapshot.
void BM_PathSearch_GraphBuild(benchmark::State& state) {
    const AtlasCache& atlas = grid();
    for (auto _ : state) benchmark::DoNotOptimize(RoomGraph::build(atlas.areas));
}
BENCHMARK(BM_PathSearch_GraphBuild)->Unit(benchmark::kMillisecond);

// The first search on a snapshot: a copy of the atlas starts without a graph.
void BM_PathSearch_FirstSearchOnNewSnapshot(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        auto fresh = std::make_unique<AtlasCache>(grid());
        state.ResumeTiming();
        benchmark::DoNotOptimize(shortest_path(*fresh, kStart, kGoal));
        state.PauseTiming();
        fresh.reset();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_PathSearch_FirstSearchOnNewSnapshot)->Unit(benchmark::kMillisecond);

// A short walk (20 steps) on the same grid, for scale.
template <auto Search>
void BM_PathSearch20Steps(benchmark::State& state) {
    const AtlasCache& atlas = grid();
    atlas.room_graph();
    RoomKey goal{kArea, 10 * kSide + 10 + 1};
    for (auto _ : state) benchmark::DoNotOptimize(Search(atlas, kStart, goal));
}
BENCHMARK(BM_PathSearch20Steps<shortest_path>)->Name("BM_PathSearch_Dijkstra20Steps")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PathSearch20Steps<lookup_shortest_path>)
    ->Name("BM_PathSearch_LookupDijkstra20Steps")
    ->Unit(benchmark::kMicrosecond);

void BM_TitleSearch(benchmark::State& state) {
    static std::unordered_map<int, AtlasCache> atlases;
    int side = static_cast<int>(state.range(0));
    if (!atlases.contains(side)) atlases.emplace(side, make_grid(side));
    const AtlasCache& atlas = atlases.at(side);
    // A key that no room has, and one that every 97th room has, would differ
    // in hits; a key with one hit per 97 rooms keeps the copy part visible.
    std::string key = "Room 5\r\nA plain.";
    size_t hits = 0;
    for (auto _ : state) {
        std::vector<std::pair<AreaId, RoomNumber>> out;
        for (const IndexedRoom& hit : atlas.rooms_by_title_and_description.find(key))
            out.emplace_back(hit.area_id, hit.room->room_number);
        hits = out.size();
        benchmark::DoNotOptimize(out);
    }
    state.counters["rooms"] = static_cast<double>(side) * side;
    state.counters["hits"] = static_cast<double>(hits);
}
BENCHMARK(BM_TitleSearch)->Arg(32)->Arg(100)->Arg(317)->Unit(benchmark::kMicrosecond);

// The same lookup where the hit list has one room, at each size.
void BM_TitleSearch_OneHit(benchmark::State& state) {
    int side = static_cast<int>(state.range(0));
    AtlasCache atlas = make_grid(side);
    auto updated = std::make_shared<const AreaCache>(atlas.areas.at(kArea)->upsert_room_cache(
        1, std::make_shared<const RoomCache>(atlas.areas.at(kArea)->get_room(1)->apply_updates({.title = "Gate"}))));
    atlas = atlas.insert_area(kArea, updated);
    std::string key = "Gate\r\nA plain.";
    for (auto _ : state) {
        std::vector<std::pair<AreaId, RoomNumber>> out;
        for (const IndexedRoom& hit : atlas.rooms_by_title_and_description.find(key))
            out.emplace_back(hit.area_id, hit.room->room_number);
        benchmark::DoNotOptimize(out);
    }
    state.counters["rooms"] = static_cast<double>(side) * side;
}
BENCHMARK(BM_TitleSearch_OneHit)->Arg(32)->Arg(100)->Arg(317)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
