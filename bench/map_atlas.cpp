// The atlas of a large map: build time, one room write against a copy of the
// areas map, a title search against a scan of every room, and memory.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "map/src/models/atlas_cache.h"

// Live heap bytes, for the memory figures.
static std::atomic<int64_t> g_live_bytes{0};

// Counts the block's usable size rather than the requested n, because operator delete can ask
// malloc for the same figure again and the two then cancel exactly. A zero request becomes one
// byte, since malloc(0) may return null, which would be mistaken for running out of memory.
// Relaxed order is enough for a plain running sum that guards no other data.
void* operator new(std::size_t n) {
    void* p = std::malloc(n ? n : 1);
    if (!p) throw std::bad_alloc();
    g_live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void* operator new(std::size_t n, std::align_val_t align) {
    // aligned_alloc expects a size that is a multiple of the alignment, so n is rounded up; the
    // mask works because alignments are powers of two. With n = 100 and an alignment of 64, (100 +
    // 63) & ~63 gives 128.
    void* p = std::aligned_alloc(static_cast<std::size_t>(align),
                                 (n + static_cast<std::size_t>(align) - 1) & ~(static_cast<std::size_t>(align) - 1));
    if (!p) throw std::bad_alloc();
    g_live_bytes.fetch_add(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    return p;
}
void operator delete(void* p) noexcept {
    if (!p) return;
    // The size must be read before free, after which the pointer may no longer be queried.
    g_live_bytes.fetch_sub(static_cast<int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    std::free(p);
}
// The sized and aligned forms all end in the plain delete, so each release is subtracted once.
// This works for aligned blocks too, as memory from aligned_alloc is released with free.
void operator delete(void* p, std::size_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::align_val_t) noexcept {
    operator delete(p);
}
void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    operator delete(p);
}

namespace {

using namespace tavrin_map::models;

constexpr int kColumns = 40;
// Must stay a multiple of kColumns: grid_exit derives its 25 rows by integer division, and a
// partly filled last row would be treated as lying outside the grid.
constexpr int kRoomsPerArea = 1000;

// The index goes into the last two bytes, high byte first, so ids stay distinct for indexes up to
// 65,535. Area 42 ends in 0x00 0x2a.
AreaId area_id(int i) {
    AreaId id;
    id.bytes[0] = 0x5a;
    id.bytes[14] = static_cast<uint8_t>(i >> 8);
    id.bytes[15] = static_cast<uint8_t>(i);
    return id;
}

// Builds the exit of the room with zero-based index n towards the cell dc columns and dr rows
// away. The static counter runs on across calls and maps, which gives each exit its own id; it is
// not synchronised, so maps must be built on one thread.
Exit grid_exit(int area, int areas, int n, ExitDirection from, int dc, int dr, ExitDirection back) {
    static uint32_t next_id = 0;
    Exit e;
    ++next_id;
    std::memcpy(e.id.bytes.data(), &next_id, sizeof next_id);
    e.from_direction = from;
    int col = n % kColumns + dc, row = n / kColumns + dr;
    int rows = kRoomsPerArea / kColumns;
    int target_area = area;
    // Leaving the grid leads into the neighbouring area.
    if (col < 0 || col >= kColumns || row < 0 || row >= rows) {
        // The position wraps to the opposite edge, and adding the grid size first keeps the
        // remainder non-negative. East from index 39 gives column 40, which becomes column 0: room
        // 1 of the next area. North from index 0 gives row -1, which becomes row 24: room 961. The
        // last area leads back to area 0.
        target_area = (area + 1) % areas;
        col = (col + kColumns) % kColumns;
        row = (row + rows) % rows;
    }
    e.to_area_id = area_id(target_area);
    // Room numbers start at 1 while the grid index starts at 0.
    e.to_room_number = row * kColumns + col + 1;
    e.to_direction = back;
    e.weight = 1;
    return e;
}

// A grid-like map: rooms of 40 by 25 per area, four exits a room, titles
// from a small pool and descriptions from a larger one, as in a real game.
std::vector<AreaWithDetails> make_map(int areas) {
    static const char* words[] = {"dusty", "narrow",  "winding", "quiet", "busy",   "dark",  "sunlit", "old",
                                  "muddy", "cobbled", "grassy",  "stone", "wooden", "broad", "steep",  "crooked"};
    std::vector<AreaWithDetails> out;
    for (int a = 0; a < areas; ++a) {
        AreaWithDetails area;
        area.area.id = area_id(a);
        area.area.name = "Area " + std::to_string(a);
        area.area.rev = 1;
        for (int n = 0; n < kRoomsPerArea; ++n) {
            RoomWithDetails r;
            r.room_number = n + 1;
            // k numbers the rooms across the whole map, so texts vary between areas as well as
            // within one, and a rebuilt map has the same texts. The title searches depend on this:
            // changing the title formula changes their hit counts.
            int k = a * kRoomsPerArea + n;
            r.title =
                std::string("A ") + words[k % 16] + " " + (k % 3 ? "road" : "street") + " " + std::to_string(k % 97);
            r.description = std::string("You stand on a ") + words[(k / 7) % 16] + " path between " +
                            words[(k / 3) % 16] + " houses. The way leads on in every direction; people pass by. " +
                            std::to_string(k % 4099);
            r.level = 0;
            r.x = static_cast<float>(n % kColumns);
            r.y = static_cast<float>(n / kColumns);
            // One room in five has a colour of its own; the others have an empty string.
            r.color = k % 5 ? "" : "#446688";
            r.exits = {grid_exit(a, areas, n, ExitDirection::North, 0, -1, ExitDirection::South),
                       grid_exit(a, areas, n, ExitDirection::East, 1, 0, ExitDirection::West),
                       grid_exit(a, areas, n, ExitDirection::South, 0, 1, ExitDirection::North),
                       grid_exit(a, areas, n, ExitDirection::West, -1, 0, ExitDirection::East)};
            area.rooms.push_back(std::move(r));
        }
        out.push_back(std::move(area));
    }
    return out;
}

// Reads the records without consuming them, so the caller can build from them repeatedly and the
// memory benchmark can keep them alive while it measures.
AreaMap snapshots(const std::vector<AreaWithDetails>& records) {
    AreaMap areas;
    for (const AreaWithDetails& r : records)
        areas.emplace(r.area.id, std::make_shared<const AreaCache>(AreaCache::new_with_area(r)));
    return areas;
}

// Both sizes are built on the first call, whichever is asked for, so callers fetch the records
// before their timed loop. The argument counts areas, and a value other than 10 selects the
// 100-area map.
const std::vector<AreaWithDetails>& map_records(int areas) {
    static std::vector<AreaWithDetails> small = make_map(10);
    static std::vector<AreaWithDetails> large = make_map(100);
    return areas == 10 ? small : large;
}

// Both atlases are built once and then shared by the benchmarks. They are const, so a write
// benchmark derives new atlases from them and later benchmarks still see the original titles.
const AtlasCachePtr& atlas_of(int areas) {
    static AtlasCachePtr small =
        std::make_shared<const AtlasCache>(AtlasCache::new_with_areas(snapshots(map_records(10))));
    static AtlasCachePtr large =
        std::make_shared<const AtlasCache>(AtlasCache::new_with_areas(snapshots(map_records(100))));
    return areas == 10 ? small : large;
}

// Area snapshots and the atlas from the service's records.
void BM_BuildAtlasFromRecords(benchmark::State& state) {
    const auto& records = map_records(100);
    for (auto _ : state) {
        // The atlas and its snapshots go out of scope in each iteration, so their destruction is
        // part of the measured time.
        AtlasCache atlas = AtlasCache::new_with_areas(snapshots(records));
        benchmark::DoNotOptimize(atlas);
    }
    state.counters["rooms"] = 100.0 * kRoomsPerArea;
}
BENCHMARK(BM_BuildAtlasFromRecords)->Unit(benchmark::kMillisecond);

// The atlas and its indexes from loaded area snapshots.
void BM_BuildAtlasIndexes(benchmark::State& state) {
    AreaMap areas = atlas_of(100)->areas;
    for (auto _ : state) {
        AtlasCache atlas = AtlasCache::new_with_areas(areas);
        benchmark::DoNotOptimize(atlas);
    }
}
BENCHMARK(BM_BuildAtlasIndexes)->Unit(benchmark::kMillisecond);

// One room write on a 1,000-room area: copy the room and change it, rebuild
// its area and the atlas, publish the new atlas.
void BM_RoomWrite(benchmark::State& state) {
    // Only this local pointer moves on to each new atlas, so writes build on one another while the
    // shared atlas stays unchanged.
    AtlasCachePtr atlas = atlas_of(100);
    AreaId id = area_id(42);
    int k = 0;
    for (auto _ : state) {
        // This reference points into the current atlas and must not be used after atlas is
        // reassigned below, which may release the old one.
        const AreaCache& area = *atlas->areas.at(id);
        // Walks rooms 1 to 1,000 and starts over. The first pass writes "Renamed 1" to room 1, as
        // k has already advanced when the title is made; the 1,001st pass returns to room 1 with a
        // new title.
        RoomNumber n = k++ % kRoomsPerArea + 1;
        auto room = std::make_shared<const RoomCache>(
            area.get_room(n)->apply_updates({.title = "Renamed " + std::to_string(k)}));
        auto next_area = std::make_shared<const AreaCache>(area.upsert_room_cache(n, std::move(room)));
        atlas = std::make_shared<const AtlasCache>(atlas->insert_area(id, std::move(next_area)));
        benchmark::DoNotOptimize(atlas);
    }
}
BENCHMARK(BM_RoomWrite)->Unit(benchmark::kMicrosecond);

// The same write with every index rebuilt over all rooms.
void BM_RoomWriteFullIndexRebuild(benchmark::State& state) {
    AtlasCachePtr atlas = atlas_of(100);
    AreaId id = area_id(42);
    int k = 0;
    for (auto _ : state) {
        const AreaCache& area = *atlas->areas.at(id);
        RoomNumber n = k++ % kRoomsPerArea + 1;
        auto room = std::make_shared<const RoomCache>(
            area.get_room(n)->apply_updates({.title = "Renamed " + std::to_string(k)}));
        // The published atlas is const, so the change goes into a copy of its areas map;
        // new_with_areas then derives the indexes from all 100 areas, where insert_area above is
        // given just the changed one.
        AreaMap areas = atlas->areas;
        areas.insert_or_assign(id, std::make_shared<const AreaCache>(area.upsert_room_cache(n, std::move(room))));
        atlas = std::make_shared<const AtlasCache>(AtlasCache::new_with_areas(std::move(areas)));
        benchmark::DoNotOptimize(atlas);
    }
}
BENCHMARK(BM_RoomWriteFullIndexRebuild)->Unit(benchmark::kMillisecond);

// Baseline of the write: a copy of the atlas's areas map alone.
void BM_CopyAreaMap(benchmark::State& state) {
    AtlasCachePtr atlas = atlas_of(100);
    for (auto _ : state) {
        AreaMap copy = atlas->areas;
        benchmark::DoNotOptimize(copy);
    }
}
BENCHMARK(BM_CopyAreaMap)->Unit(benchmark::kMicrosecond);

// Title search in the index, for 10,000 and 100,000 rooms.
void BM_TitleSearch(benchmark::State& state) {
    const AtlasCache& atlas = *atlas_of(static_cast<int>(state.range(0)));
    // This title needs k % 16 == 0, k % 97 == 33 and k not divisible by 3. The first match is k =
    // 3040, and there are 4 among 10,000 rooms and 42 among 100,000.
    std::string title = "A dusty road 33";
    size_t found = 0;
    for (auto _ : state) {
        auto rooms = atlas.rooms_by_title.find(title);
        found = rooms.size();
        benchmark::DoNotOptimize(rooms);
    }
    state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_TitleSearch)->Arg(10)->Arg(100)->Unit(benchmark::kNanosecond);

// Baseline: the same search as a scan of every room.
void BM_TitleLinearScan(benchmark::State& state) {
    const AtlasCache& atlas = *atlas_of(static_cast<int>(state.range(0)));
    std::string title = "A dusty road 33";
    size_t found = 0;
    for (auto _ : state) {
        // Collects id and room handle for each match, so the scan produces a result list like the
        // index search and the two hits counters can be compared.
        std::vector<IndexedRoom> hits;
        for (const auto& [id, area] : atlas.areas)
            for (const RoomCachePtr& room : area->rooms)
                if (room->title == title) hits.push_back({id, room});
        found = hits.size();
        benchmark::DoNotOptimize(hits);
    }
    state.counters["hits"] = static_cast<double>(found);
}
BENCHMARK(BM_TitleLinearScan)->Arg(10)->Arg(100)->Unit(benchmark::kMicrosecond);

// Heap bytes per room: the records as read from the service (baseline), the
// area snapshots, and the whole atlas with its indexes.
void BM_AtlasMemory(benchmark::State& state) {
    for (auto _ : state) {
        int64_t start = g_live_bytes.load();
        // Built afresh instead of taken from map_records, whose cached rooms would add nothing to
        // the live byte count. Records, areas and atlas all stay alive until the last reading;
        // releasing one earlier would lower the later differences.
        auto records = make_map(100);
        int64_t after_records = g_live_bytes.load();
        AreaMap areas = snapshots(records);
        int64_t after_areas = g_live_bytes.load();
        AtlasCache atlas = AtlasCache::new_with_areas(areas);
        int64_t after_atlas = g_live_bytes.load();
        double rooms = 100.0 * kRoomsPerArea;
        state.counters["record_bytes_per_room"] = static_cast<double>(after_records - start) / rooms;
        state.counters["area_bytes_per_room"] = static_cast<double>(after_areas - after_records) / rooms;
        state.counters["index_bytes_per_room"] = static_cast<double>(after_atlas - after_areas) / rooms;
        // Equals the area and index figures added together; the records are left out.
        state.counters["atlas_bytes_per_room"] = static_cast<double>(after_atlas - after_records) / rooms;
    }
}
BENCHMARK(BM_AtlasMemory)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
