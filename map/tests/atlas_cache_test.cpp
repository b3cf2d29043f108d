/*
 * Exercises an AtlasCache, which keeps a map of areas together with indexes that find rooms by
 * title, description, both, both plus visible exits, or area and number. The tests build an atlas
 * from small area snapshots, derive further ones through insert_area or the with_created
 * functions, and look rooms up in the results. Incremental results are judged against an atlas
 * built afresh from the same areas, with dump and dump_keys flattening both into ordered maps.
 * Writes return a new atlas, so several tests also check that the earlier one still shows its old
 * contents.
 */
#include "map/src/models/atlas_cache.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <thread>

#include "map/tests/map_fixtures.h"

namespace tavrin_map::models {
namespace {

using namespace fixtures;
using D = ExitDirection;

// The last id byte of these areas is 1 and 2, which numbers() uses to tell them apart.
const AreaId kA = area_id(1);
const AreaId kB = area_id(2);

AreaCachePtr snapshot(AreaWithDetails record) {
    return std::make_shared<const AreaCache>(AreaCache::new_with_area(std::move(record)));
}

// Every index as sorted text, to compare two atlases whatever their orders.
template <typename Index>
std::map<std::string, std::vector<std::string>> dump(const Index& index) {
    std::map<std::string, std::vector<std::string>> out;
    index.for_each([&](const auto& key, std::span<const IndexedRoom> rooms) {
        std::string k;
        // Keys are either plain text or a pair of exit bits and text. A pair is flattened with a
        // bar, so bits 1 with "Road" becomes "1|Road".
        if constexpr (std::is_same_v<std::decay_t<decltype(key)>, std::string_view>)
            k = key;
        else
            k = std::to_string(key.first.bits) + "|" + std::string(key.second);
        // Each entry starts with the area id in its 36-character hyphenated form, the only part
        // the sort below compares. Because that sort is stable, a wrong room order within one area
        // still shows as a difference.
        auto& list = out[k];
        for (const IndexedRoom& r : rooms)
            list.push_back(r.area_id.to_string() + "/" + std::to_string(r.room->room_number) + "/" + r.room->title);
        // Areas come in no defined order, but each area's rooms keep the order of its list.
        std::stable_sort(list.begin(), list.end(),
                         [](const std::string& x, const std::string& y) { return x.substr(0, 36) < y.substr(0, 36); });
    });
    return out;
}

// Records title and description only; a difference in visible exits has to show through the index
// that includes them.
std::map<std::string, std::string> dump_keys(const RoomKeyIndex& index) {
    std::map<std::string, std::string> out;
    index.for_each([&](const RoomKey& key, const RoomCachePtr& room) {
        out[key.area_id.to_string() + "/" + std::to_string(key.room_number)] = room->title + "|" + room->description;
    });
    return out;
}

// Compares the five indexes but not the area maps. Callers build the second atlas from the first
// one's areas, so those agree from the start.
void expect_same_indexes(const AtlasCache& a, const AtlasCache& b) {
    EXPECT_EQ(dump(a.rooms_by_title_description_and_visible_exits),
              dump(b.rooms_by_title_description_and_visible_exits));
    EXPECT_EQ(dump(a.rooms_by_title_and_description), dump(b.rooms_by_title_and_description));
    EXPECT_EQ(dump(a.rooms_by_title), dump(b.rooms_by_title));
    EXPECT_EQ(dump(a.rooms_by_description), dump(b.rooms_by_description));
    EXPECT_EQ(dump_keys(a.rooms_by_key), dump_keys(b.rooms_by_key));
}

// Packs room and area into one figure in list order: room 2 of area 1 gives 2 * 10 + 1 = 21. This
// is unambiguous only while the area's last id byte stays below 10.
std::vector<uint32_t> numbers(std::span<const IndexedRoom> rooms) {
    std::vector<uint32_t> out;
    for (const IndexedRoom& r : rooms)
        out.push_back(static_cast<uint32_t>(r.room->room_number) * 10 + r.area_id.bytes[15]);
    return out;
}

TEST(AtlasCache, EmptyAtlasHasEmptyIndexes) {
    AtlasCache atlas = AtlasCache::new_with_areas({});
    EXPECT_TRUE(atlas.areas.empty());
    EXPECT_TRUE(atlas.rooms_by_title.empty());
    EXPECT_TRUE(atlas.rooms_by_title_description_and_visible_exits.empty());
    EXPECT_TRUE(atlas.rooms_by_key.empty());
    // An absent key gives an empty list from the text indexes but a null pointer from the key
    // index.
    EXPECT_TRUE(atlas.rooms_by_title.find("x").empty());
    EXPECT_EQ(atlas.rooms_by_key.find({kA, 1}), nullptr);
}

TEST(AtlasCache, IndexesFindRoomsByExactKeys) {
    AreaMap areas;
    areas[kA] = snapshot(area(kA, {room(1, "Road", "Dusty.", 0, {exit(1, D::North, kA, 2)}), room(2, "Road", "Muddy."),
                                   room(3, "Inn", "Warm."), room(3, "Inn", "Cold.")}));
    areas[kB] = snapshot(area(kB, {room(1, "Road", "Dusty.")}));
    AtlasCache atlas = AtlasCache::new_with_areas(areas);

    // The combined key joins title and description with CR LF. The matches come from two areas
    // whose relative order is undefined, hence the sort before comparing.
    auto same = numbers(atlas.rooms_by_title_and_description.find("Road\r\nDusty."));
    std::sort(same.begin(), same.end());
    EXPECT_EQ(same, (std::vector<uint32_t>{11, 12}));
    EXPECT_EQ(atlas.rooms_by_title.find("Road").size(), 3u);
    EXPECT_TRUE(atlas.rooms_by_title.find("road").empty());
    EXPECT_EQ(numbers(atlas.rooms_by_description.find("Muddy.")), (std::vector<uint32_t>{21}));
    // The exit part must match exactly: room 1 has just a north exit, bit 0x1, so asking for 0x3
    // finds nothing rather than a partial match.
    EXPECT_EQ(numbers(atlas.rooms_by_title_description_and_visible_exits.find({ExitBitfield{0x1}, "Road\r\nDusty."})),
              (std::vector<uint32_t>{11}));
    EXPECT_TRUE(atlas.rooms_by_title_description_and_visible_exits.find({ExitBitfield{0x3}, "Road\r\nDusty."}).empty());
    // Both rooms numbered 3 are listed; the key index holds the later one, as the area does.
    EXPECT_EQ(numbers(atlas.rooms_by_title.find("Inn")), (std::vector<uint32_t>{31, 31}));
    EXPECT_EQ(atlas.rooms_by_key.find({kA, 3})->description, "Cold.");
    // Compares pointers: the index shares the very room object the area holds, not an equal copy.
    EXPECT_EQ(atlas.rooms_by_key.find({kA, 3}), areas[kA]->get_room(3));
    // Five records give four entries, because the two rooms numbered 3 share one key.
    EXPECT_EQ(atlas.rooms_by_key.size(), 4u);
}

TEST(AtlasCache, InsertAreaChangesOnlyWhatDiffersAndMatchesAFullBuild) {
    AreaMap areas;
    areas[kA] = snapshot(area(kA, {room(1, "Road", "Dusty."), room(2, "Road", "Muddy."), room(3, "Inn", "Warm.")}));
    areas[kB] = snapshot(area(kB, {room(1, "Road", "Dusty.")}));
    AtlasCache atlas = AtlasCache::new_with_areas(areas);

    // A retitled room leaves its old key behind entirely and moves to the end of its area.
    const AreaCache& a = *atlas.areas.at(kA);
    auto retitled = std::make_shared<const RoomCache>(a.get_room(1)->apply_updates({.title = "Lane"}));
    AtlasCache next = atlas.insert_area(kA, std::make_shared<const AreaCache>(a.upsert_room_cache(1, retitled)));
    EXPECT_EQ(numbers(next.rooms_by_title.find("Lane")), (std::vector<uint32_t>{11}));
    EXPECT_EQ(numbers(next.rooms_by_title_and_description.find("Road\r\nDusty.")), (std::vector<uint32_t>{12}));
    EXPECT_EQ(next.rooms_by_key.find({kA, 1}), retitled);
    // The size counts distinct keys, not rooms: four rooms remain under Road, Inn and Lane.
    EXPECT_EQ(next.rooms_by_title.size(), 3u);
    expect_same_indexes(next, AtlasCache::new_with_areas(next.areas));
    // The old atlas still shows the map as it was.
    EXPECT_TRUE(atlas.rooms_by_title.find("Lane").empty());
    EXPECT_EQ(atlas.rooms_by_title.find("Road").size(), 3u);

    // Replacing an area with an unrelated snapshot, adding one, and emptying one.
    AtlasCache replaced = next.insert_area(kA, snapshot(area(kA, {room(3, "Inn", "Cold."), room(9, "Gate")})));
    expect_same_indexes(replaced, AtlasCache::new_with_areas(replaced.areas));
    EXPECT_TRUE(replaced.rooms_by_description.find("Warm.").empty());
    AtlasCache added = replaced.insert_area(area_id(3), snapshot(area(area_id(3), {room(1, "Gate")})));
    EXPECT_EQ(added.areas.size(), 3u);
    EXPECT_EQ(added.rooms_by_title.find("Gate").size(), 2u);
    AtlasCache emptied = added.insert_area(kB, snapshot(area(kB, {})));
    expect_same_indexes(emptied, AtlasCache::new_with_areas(emptied.areas));
    EXPECT_EQ(emptied.rooms_by_key.find({kB, 1}), nullptr);
}

TEST(AtlasCache, RandomWritesKeepTheIndexesEqualToAFullBuild) {
    // The fixed seed replays the same writes on each run.
    std::mt19937 rng(7);
    const char* titles[] = {"Road", "Inn", "Gate", "Field"};
    std::vector<RoomWithDetails> rooms;
    // Four titles and seven descriptions give 28 combinations for 60 rooms, so many rooms share a
    // key and a write has to take one room out of a list without disturbing its neighbours.
    for (int n = 1; n <= 60; ++n) rooms.push_back(room(n, titles[n % 4], "d" + std::to_string(n % 7)));
    AtlasCache atlas = AtlasCache::new_with_areas({{kA, snapshot(area(kA, rooms))}, {kB, snapshot(area(kB, rooms))}});
    for (int step = 0; step < 200; ++step) {
        AreaId id = step % 2 ? kA : kB;
        // This reference points into the current atlas and must not be used after the assignment
        // that ends the step, which may release the area.
        const AreaCache& a = *atlas.areas.at(id);
        // Numbers range from 1 to 70 but only 1 to 60 exist at first, so a write can add a blank
        // room as well as replace one.
        RoomNumber n = static_cast<RoomNumber>(rng() % 70 + 1);
        RoomCachePtr old = a.get_room(n);
        RoomCache base = old ? *old : RoomCache::blank(n);
        RoomCache changed = base.apply_updates(
            {.title = std::string(titles[rng() % 4]), .description = "d" + std::to_string(rng() % 7)});
        // About a third of the writes set a north exit, so the index on visible exits is exercised
        // as well.
        if (rng() % 3 == 0) changed = changed.with_exits({ExitCache::from(exit(1, D::North, id, n % 60 + 1))});
        atlas = atlas.insert_area(
            id, std::make_shared<const AreaCache>(a.upsert_room_cache(n, std::make_shared<const RoomCache>(changed))));
    }
    expect_same_indexes(atlas, AtlasCache::new_with_areas(atlas.areas));
}

TEST(AtlasCache, ReadersOfOldSnapshotsNeverSeeLaterWrites) {
    std::vector<RoomWithDetails> rooms;
    for (int n = 1; n <= 200; ++n) rooms.push_back(room(n, "Road", "d" + std::to_string(n)));
    // The writer publishes whole atlases through this pointer, and a reader's loaded copy keeps
    // its atlas alive after a newer one is stored.
    std::atomic<std::shared_ptr<const AtlasCache>> current(
        std::make_shared<const AtlasCache>(AtlasCache::new_with_areas({{kA, snapshot(area(kA, rooms))}})));
    std::atomic<bool> done{false};
    std::atomic<int> faults{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t) {
        readers.emplace_back([&] {
            while (!done.load()) {
                AtlasCachePtr atlas = current.load();
                // Every room is titled Road or Lane; a snapshot's lists never change once taken.
                size_t road = atlas->rooms_by_title.find("Road").size();
                size_t lane = atlas->rooms_by_title.find("Lane").size();
                for (int i = 0; i < 20; ++i)
                    if (atlas->rooms_by_title.find("Road").size() != road) faults++;
                // A write moves one room between the two titles, so the sum stays fixed: after 57
                // writes there are 57 Lane and 143 Road.
                if (road + lane != 200) faults++;
            }
        });
    }
    // The first 200 steps turn each room into Lane, the next 200 turn it back. Load, change and
    // store works without compare-and-swap because this thread is the only writer; a second one
    // could lose updates.
    for (int step = 0; step < 400; ++step) {
        AtlasCachePtr atlas = current.load();
        const AreaCache& a = *atlas->areas.at(kA);
        RoomNumber n = step % 200 + 1;
        std::string title = a.get_room(n)->title == "Road" ? "Lane" : "Road";
        auto changed = std::make_shared<const RoomCache>(a.get_room(n)->apply_updates({.title = title}));
        current.store(std::make_shared<const AtlasCache>(
            atlas->insert_area(kA, std::make_shared<const AreaCache>(a.upsert_room_cache(n, changed)))));
    }
    // Must come before the joins, since readers loop until they see it.
    done = true;
    for (auto& r : readers) r.join();
    EXPECT_EQ(faults.load(), 0);
}

TEST(AtlasCache, CreatedAreaAndExitUpdatesArePure) {
    auto base = std::make_shared<const AtlasCache>(
        AtlasCache::new_with_areas({{kA, snapshot(area(kA, {room(1, "Road"), room(2, "Inn")}))}}));

    Area created;
    created.id = kB;
    created.name = "New";
    created.rev = 4;
    // Two calls on the same base must give equal results and leave the base alone.
    auto first = AtlasCache::with_created_area(base, created);
    auto second = AtlasCache::with_created_area(base, created);
    ASSERT_EQ(first->areas.size(), 2u);
    const AreaCache& fresh = *first->areas.at(kB);
    EXPECT_TRUE(fresh.rooms.empty());
    // An area without rooms has 0 as its highest number, so the next free number is 1.
    EXPECT_EQ(fresh.max_room_number + 1, 1);
    EXPECT_EQ(fresh.rev, 4);
    EXPECT_EQ(fresh.name, second->areas.at(kB)->name);
    EXPECT_EQ(base->areas.size(), 1u);

    Exit e = exit(9, D::East, kA, 2, D::West);
    auto with_exit = AtlasCache::with_created_exit(base, kA, 1, e);
    auto again = AtlasCache::with_created_exit(base, kA, 1, e);
    ASSERT_NE(with_exit, base);
    EXPECT_EQ(with_exit->rooms_by_key.find({kA, 1})->exits, again->rooms_by_key.find({kA, 1})->exits);
    EXPECT_EQ(with_exit->rooms_by_key.find({kA, 1})->visible_exits.bits, 0x2);
    EXPECT_EQ(with_exit->areas.at(kA)->rev, base->areas.at(kA)->rev + 1);
    EXPECT_TRUE(base->rooms_by_key.find({kA, 1})->exits.empty());
    // An empty description still leaves the separator in the key. East is bit 0x2.
    EXPECT_EQ(numbers(with_exit->rooms_by_title_description_and_visible_exits.find({ExitBitfield{0x2}, "Road\r\n"})),
              (std::vector<uint32_t>{11}));

    // With nothing to attach the exit to, the same base pointer comes back, so a caller can
    // recognise an unchanged atlas by comparing pointers.
    EXPECT_EQ(AtlasCache::with_created_exit(base, kB, 1, e), base) << "area not loaded";
    EXPECT_EQ(AtlasCache::with_created_exit(base, kA, 5, e), base) << "room not in the area";
}

}  // namespace
}  // namespace tavrin_map::models
