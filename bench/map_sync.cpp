// Room writes through the map store on a 10,000-room area, against the cloud
// map stand-in: the calling thread's time per upsert_room (atlas change plus
// queueing) next to a plain atlas write (the same change without the queue).
// The stand-in must receive every PUT, in order.

#include "map/src/backends/cloud.h"
#include "map/src/mapper.h"
#include "test_support/src/cloud_map_standin.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

using namespace std::chrono_literals;
using tavrin_map::mapper::Mapper;
using tavrin_map::models::AreaCache;
using tavrin_map::models::AreaId;
using tavrin_map::models::AtlasCache;
using tavrin_map::models::AtlasCachePtr;
using tavrin_map::models::RoomCache;
using tavrin_map::models::RoomUpdates;

constexpr int kRooms = 10'000;
// Below kRooms, so a run renames rooms 1 to 1,000 once each.
constexpr int kWrites = 1'000;

struct World {
    tavrin_test::CloudMapStandin standin;
    // Must be declared after standin, because members are initialised in declaration order and
    // this one calls it.
    std::string area = standin.add_area("Bench");

    World() {
        for (int n = 1; n <= kRooms; ++n) {
            // Integer division lays the rooms out 100 to a row, 10 units apart: room 1 lies at
            // (10, 0), room 100 at (0, 10).
            int side = 100;
            standin.put_room(area, {{"room_number", n},
                                    {"title", "Room " + std::to_string(n)},
                                    {"description", "A plain room."},
                                    {"x", (n % side) * 10.0},
                                    {"y", (n / side) * 10.0}});
        }
    }
};

// Filled on the first call and shared by both benchmarks, which make that call before their timed
// loops.
World& world() {
    static World instance;
    return instance;
}

// Sets just the title. Both benchmarks call it inside the timed loop, so its cost weighs equally
// on each.
RoomUpdates updates_for(int i) {
    RoomUpdates updates;
    updates.title = "Renamed " + std::to_string(i);
    return updates;
}

void BM_UpsertRoomThroughStore(benchmark::State& state) {
    World& w = world();
    Mapper mapper(std::make_shared<tavrin_map::backends::cloud::CloudMapper>(w.standin.base_url(), "bench-key"));
    if (!mapper->load_all_areas()) {
        state.SkipWithError("load failed");
        return;
    }
    AreaId area = *AreaId::parse(w.area);
    // Drops the requests made by loading, so that the log checked below starts with the first PUT.
    w.standin.clear_requests();
    int i = 0;
    for (auto _ : state) {
        mapper.upsert_room({area, 1 + i % kRooms}, updates_for(i));
        ++i;
    }
    // Waiting happens after the timed loop, so delivery is not charged to the caller. On a timeout
    // puts_received still shows how many requests arrived, while puts_in_order becomes 0.
    bool all = w.standin.wait_for_requests(static_cast<size_t>(i), 120s);
    auto requests = w.standin.requests();
    // The exact size check also rejects surplus requests and keeps the index k below within
    // bounds. Write k must have gone to room 1 + k % kRooms, so the first target ends in "/1".
    bool in_order = all && requests.size() == static_cast<size_t>(i);
    for (int k = 0; in_order && k < i; ++k)
        in_order = requests[k].method == "PUT" &&
                   requests[k].target == "/areas/" + w.area + "/" + std::to_string(1 + k % kRooms);
    state.counters["puts_received"] = static_cast<double>(requests.size());
    state.counters["puts_in_order"] = in_order ? 1 : 0;
}
BENCHMARK(BM_UpsertRoomThroughStore)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

// The baseline: the same room change applied to an atlas by read-copy-update,
// without any queue or service.
void BM_PlainAtlasWrite(benchmark::State& state) {
    World& w = world();
    // Used to load the same area as the other benchmark and supply the starting atlas; the writes
    // below bypass it.
    Mapper loader(std::make_shared<tavrin_map::backends::cloud::CloudMapper>(w.standin.base_url(), "bench-key"));
    if (!loader->load_all_areas()) {
        state.SkipWithError("load failed");
        return;
    }
    std::atomic<AtlasCachePtr> atlas(loader.atlas());
    AreaId area = *AreaId::parse(w.area);
    int i = 0;
    for (auto _ : state) {
        int n = 1 + i % kRooms;
        RoomUpdates updates = updates_for(i);
        AtlasCachePtr base = atlas.load();
        for (;;) {
            const AreaCache& current = *base->areas.at(area);
            auto room = std::make_shared<const RoomCache>(current.get_room(n)->apply_updates(updates));
            auto changed = std::make_shared<const AreaCache>(current.upsert_room_cache(n, std::move(room)));
            auto next = std::make_shared<const AtlasCache>(base->insert_area(area, std::move(changed)));
            // If another writer had published first, the exchange would fail and put the newer
            // atlas into base, and the loop would redo the change on top of it. With one thread
            // here the first try succeeds. The strong form avoids spurious failures, each of which
            // would repeat the whole rebuild.
            if (atlas.compare_exchange_strong(base, next)) break;
        }
        ++i;
    }
}
BENCHMARK(BM_PlainAtlasWrite)->Iterations(kWrites)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
