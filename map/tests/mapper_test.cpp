#include "map/src/mapper.h"
#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/log_capture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

using namespace std::chrono_literals;
using nlohmann::ordered_json;
using tavrin_map::backends::cloud::CloudMapper;
using tavrin_map::mapper::AreaSyncOperation;
using tavrin_map::mapper::Mapper;
using tavrin_map::mapper::MapperOptions;
using tavrin_map::models::AreaCache;
using tavrin_map::models::AreaId;
using tavrin_map::models::AtlasCache;
using tavrin_map::models::AtlasCachePtr;
using tavrin_map::models::ExitArgs;
using tavrin_map::models::ExitDirection;
using tavrin_map::models::RoomCache;
using tavrin_map::models::RoomKey;
using tavrin_map::models::RoomUpdates;
using tavrin_test::CloudMapStandin;
using tavrin_test::StandinFailure;
using tavrin_test::StandinFailureRule;

constexpr const char* kKey = "sk-live-93b1d0c7e2";
// Log target used to pick the mapper's own messages out of a capture, so lines logged by other
// code do not upset the exact comparisons.
constexpr const char* kMapperTarget = "tavrin_map::mapper";

AreaId area_id(const std::string& text) {
    return *AreaId::parse(text);
}

// Polls about once a millisecond until the predicate holds, and gives up with false after 20
// seconds. The predicate is tried before the deadline is looked at, so it runs at least once. The
// long limit only costs time when a test is failing anyway.
template <typename Predicate>
bool eventually(Predicate predicate) {
    auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!predicate()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(1ms);
    }
    return true;
}

// The id is the same on every call, so two exits made here are not told apart by it.
ordered_json exit_json(const std::string& to_area, int to_room, const char* direction) {
    return ordered_json{{"id", "5b0c3f7e-8a61-4c3e-9d2f-6f1e2a3b4c5d"},
                        {"from_direction", direction},
                        {"to_area_id", to_area},
                        {"to_room_number", to_room},
                        {"to_direction", nullptr},
                        {"path", ""},
                        {"is_hidden", false},
                        {"is_closed", false},
                        {"is_locked", false},
                        {"weight", 1.0},
                        {"command", ""},
                        {"style", "Normal"},
                        {"color", ""}};
}

// A stand-in holding two areas: Town (rooms 1 and 2, an exit from 1 to 2) and Forest (room 7).
struct MapperFixture : testing::Test {
    CloudMapStandin standin;
    std::string town = standin.add_area("Town");
    std::string forest = standin.add_area("Forest");

    MapperFixture() {
        standin.put_room(town, {{"room_number", 1},
                                {"title", "Square"},
                                {"description", "The town square."},
                                {"exits", ordered_json::array({exit_json(town, 2, "North")})}});
        standin.put_room(town, {{"room_number", 2}, {"title", "Gate"}});
        standin.put_room(forest, {{"room_number", 7}, {"title", "Clearing"}});
    }

    std::shared_ptr<CloudMapper> cloud(tavrin_map::backends::cloud::http::Timeouts timeouts = {}) {
        return std::make_shared<CloudMapper>(standin.base_url(), kKey, timeouts);
    }

    // Requests after the load, as "METHOD target".
    std::vector<std::string> request_lines(size_t from = 0) {
        std::vector<std::string> out;
        // One copy is taken for the whole loop, so the size and the elements agree even if a
        // queued write arrives meanwhile. Passing the request count noted after a load as `from`
        // leaves out the GETs of that load.
        auto requests = standin.requests();
        for (size_t i = from; i < requests.size(); ++i) out.push_back(requests[i].method + " " + requests[i].target);
        return out;
    }
};

TEST_F(MapperFixture, LoadsEveryAreaIntoTheAtlas) {
    Mapper mapper(cloud());
    // Before the first load the atlas is an empty snapshot, not a null pointer.
    EXPECT_TRUE(mapper.atlas()->areas.empty());
    ASSERT_TRUE(mapper->load_all_areas());
    AtlasCachePtr atlas = mapper.atlas();
    ASSERT_EQ(atlas->areas.size(), 2u);
    const AreaCache& town_area = *atlas->areas.at(area_id(town));
    EXPECT_EQ(town_area.name, "Town");
    EXPECT_EQ(town_area.rooms.size(), 2u);
    EXPECT_EQ(town_area.get_room(1)->title, "Square");
    EXPECT_EQ(town_area.get_room(1)->exits.size(), 1u);
    EXPECT_EQ(atlas->areas.at(area_id(forest))->get_room(7)->title, "Clearing");
    // One listing and then one GET per area, in the order the areas were added: three requests for
    // two areas.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"GET /areas", "GET /areas/" + town, "GET /areas/" + forest}));
}

TEST_F(MapperFixture, AFailedListingLeavesThePreviousAtlas) {
    Mapper mapper(cloud());
    ASSERT_TRUE(mapper->load_all_areas());
    AtlasCachePtr before = mapper.atlas();
    // The rule applies to the next request, which is the listing, so the reload fails before any
    // area is fetched.
    standin.fail(tavrin_test::fail_status(503, "maintenance"));
    auto reloaded = mapper->load_all_areas();
    ASSERT_FALSE(reloaded);
    EXPECT_EQ(reloaded.error().to_string(), "Network error: HTTP 503 Service Unavailable: maintenance");
    // Compares pointers, not contents: a failed reload must not even publish an equal copy.
    EXPECT_EQ(mapper.atlas(), before);
}

TEST_F(MapperFixture, AnAreaThatFailsToLoadIsLeftOutAndTheOthersLoad) {
    Mapper mapper(cloud());
    StandinFailureRule rule = tavrin_test::fail_kind(StandinFailure::NotJson);
    // Without the target the listing itself would use up the failure and the whole load would
    // fail, instead of the single area being skipped.
    rule.target = "/areas/" + town;
    standin.fail(rule);
    ASSERT_TRUE(mapper->load_all_areas());
    AtlasCachePtr atlas = mapper.atlas();
    EXPECT_EQ(atlas->areas.size(), 1u);
    EXPECT_TRUE(atlas->areas.contains(area_id(forest)));
}

TEST_F(MapperFixture, UpsertsArriveAsPutsInOrderWithTheirBodiesAndHeaders) {
    Mapper mapper(cloud());
    ASSERT_TRUE(mapper->load_all_areas());
    // The load has already sent its GETs; this count is the index of the first write in the checks
    // below.
    size_t loaded = standin.requests().size();
    AreaId town_id = area_id(town);

    RoomUpdates first;
    first.title = "Market";
    RoomUpdates second;
    second.level = -3;
    second.x = 1.5f;
    RoomUpdates third;
    third.color = "#ff0000";
    mapper.upsert_room({town_id, 1}, first);
    mapper.upsert_room({town_id, 12}, second);  // not in the area yet: a blank room
    mapper.upsert_room({town_id, -4}, third);

    // The atlas changed at once.
    AtlasCachePtr atlas = mapper.atlas();
    const AreaCache& area = *atlas->areas.at(town_id);
    EXPECT_EQ(area.get_room(1)->title, "Market");
    // A field left unset in the updates keeps its old value: only the title was given for room 1.
    EXPECT_EQ(area.get_room(1)->description, "The town square.");
    const RoomCache& blank = *area.get_room(12);
    EXPECT_EQ(blank.title, "");
    EXPECT_EQ(blank.level, -3);
    EXPECT_EQ(blank.x, 1.5f);
    EXPECT_EQ(blank.color_rgba, tavrin_map::models::kDefaultColor);
    EXPECT_EQ(area.get_room(-4)->color_rgba, (tavrin_map::models::Rgba{1, 0, 0, 1}));

    // Upserts return before their requests go out, so the three PUTs have to arrive before their
    // bodies can be compared.
    ASSERT_TRUE(standin.wait_for_requests(loaded + 3));
    auto requests = standin.requests();
    // The body names every updatable field and writes null for the unset ones. The order is that
    // of the calls, and a negative room number goes into the path as it is, as in "/-4".
    std::vector<std::pair<std::string, std::string>> expected = {
        {"/areas/" + town + "/1",
         R"({"title":"Market","description":null,"level":null,"x":null,"y":null,"color":null})"},
        {"/areas/" + town + "/12", R"({"title":null,"description":null,"level":-3,"x":1.5,"y":null,"color":null})"},
        {"/areas/" + town + "/-4",
         R"({"title":null,"description":null,"level":null,"x":null,"y":null,"color":"#ff0000"})"},
    };
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& request = requests[loaded + i];
        EXPECT_EQ(request.method, "PUT");
        EXPECT_EQ(request.target, expected[i].first);
        EXPECT_EQ(request.body, expected[i].second);
        EXPECT_EQ(request.authorization, std::string("Bearer ") + kKey);
        EXPECT_EQ(request.content_type, "application/json");
    }
    // The counter moves after the response has been handled, which can be later than the arrival
    // of the request, hence the polling.
    EXPECT_TRUE(eventually([&] { return mapper->sync_counters().succeeded == 3; }));
    EXPECT_EQ(mapper->sync_counters().queued, 3u);
    EXPECT_EQ(mapper->sync_counters().failed, 0u);
    // Town began with rooms 1 and 2; the writes to 12 and -4 created two more, and the one to 1
    // changed an existing room.
    EXPECT_EQ(standin.area(town)->at("rooms").size(), 4u);
}

TEST_F(MapperFixture, AnUpsertIntoAnAreaThatIsNotLoadedKeepsTheAtlasAndStillQueues) {
    Mapper mapper(cloud());
    // Nothing is loaded here, so Town exists at the service but not in the atlas.
    AtlasCachePtr before = mapper.atlas();
    RoomUpdates updates;
    updates.title = "Nowhere";
    mapper.upsert_room({area_id(town), 3}, updates);
    EXPECT_EQ(mapper.atlas(), before);
    EXPECT_EQ(mapper->sync_counters().queued, 1u);
    ASSERT_TRUE(standin.wait_for_requests(1));
    EXPECT_EQ(standin.requests()[0].target, "/areas/" + town + "/3");
}

TEST_F(MapperFixture, TheAtlasVersionMovesOnEveryChangeAndOnlyThen) {
    Mapper mapper(cloud());
    uint64_t drawn = mapper.atlas_version();
    // Tells whether the version moved since the last call and takes the new version as the next
    // starting point, so one call covers all steps made since the one before.
    auto changed = [&] {
        uint64_t now = mapper.atlas_version();
        bool moved = now != drawn;
        drawn = now;
        return moved;
    };
    ASSERT_TRUE(mapper->load_all_areas());
    EXPECT_TRUE(changed());

    RoomUpdates updates;
    updates.title = "Market";
    mapper.upsert_room({area_id(town), 1}, updates);
    EXPECT_TRUE(changed());
    EXPECT_EQ(mapper.atlas()->areas.at(area_id(town))->get_room(1)->title, "Market");

    // A failed reload, and a write that leaves the snapshot as it is (the area
    // is not loaded), are no change to draw.
    StandinFailureRule listing = tavrin_test::fail_status(503, "maintenance");
    // The PUT queued by the upsert above may still be on its way. Limiting the rule to GET keeps
    // that write from using up the failure meant for the listing.
    listing.method = "GET";
    standin.fail(listing);
    EXPECT_FALSE(mapper->load_all_areas());
    mapper.upsert_room({area_id("0b7f6d0e-1c2a-4e5b-9f3d-2a1b0c9d8e7f"), 3}, updates);
    EXPECT_FALSE(changed());
}

TEST_F(MapperFixture, AFailedWriteIsLoggedAndCountedAndTheNextStillGoesOut) {
    // Set up before the mapper, so it is in place for what the mapper logs from its start to its
    // end.
    tavrin_test::LogCapture capture;
    Mapper mapper(cloud());
    ASSERT_TRUE(mapper->load_all_areas());
    size_t loaded = standin.requests().size();
    // Only one request fails: the PUT for room 1 gets the 500 and the PUT for room 2 goes through.
    standin.fail(tavrin_test::fail_status(500, "boom"));
    RoomUpdates updates;
    updates.title = "A";
    mapper.upsert_room({area_id(town), 1}, updates);
    updates.title = "B";
    mapper.upsert_room({area_id(town), 2}, updates);

    // Waits for the sum, since both writes must be finished, whichever way they end, before the
    // single counters mean anything.
    ASSERT_TRUE(eventually([&] { return mapper->sync_counters().succeeded + mapper->sync_counters().failed == 2; }));
    EXPECT_EQ(mapper->sync_counters().failed, 1u);
    EXPECT_EQ(mapper->sync_counters().succeeded, 1u);
    EXPECT_EQ(request_lines(loaded),
              (std::vector<std::string>{"PUT /areas/" + town + "/1", "PUT /areas/" + town + "/2"}));
    EXPECT_EQ(capture.messages(kMapperTarget),
              std::vector<std::string>{
                  "Failed to handle sync operation: Network error: HTTP 500 Internal Server Error: boom"});
    // The local change stays.
    EXPECT_EQ(mapper.atlas()->areas.at(area_id(town))->get_room(1)->title, "A");
    // The key travels in the Authorization header; no captured record, from whatever target, may
    // contain it.
    for (const auto& record : capture.records()) EXPECT_EQ(record.message.find(kKey), std::string::npos);
}

TEST_F(MapperFixture, ConcurrentWritersLoseNothing) {
    Mapper mapper(cloud());
    ASSERT_TRUE(mapper->load_all_areas());
    AreaId town_id = area_id(town);

    // A writer whose build step is overtaken by another writer runs it again
    // on the newer atlas.
    int builds = 0;
    mapper->update_atlas([&](const AtlasCachePtr& base) {
        // The nested upsert publishes a newer atlas while this step is still working on the old
        // one, so the result of the first run is discarded. The guard matters: overtaking on every
        // run would make each attempt stale again and the update would not finish.
        if (++builds == 1) {
            RoomUpdates other;
            other.title = "Overtaking";
            mapper.upsert_room({town_id, 60}, other);
        }
        // Builds on the base it was handed, not on mapper.atlas(). That is how the second run
        // comes to contain room 60 along with its own room 50.
        const AreaCache& area = *base->areas.at(town_id);
        auto changed = std::make_shared<const AreaCache>(
            area.upsert_room_cache(50, std::make_shared<const RoomCache>(RoomCache::blank(50))));
        return std::make_shared<const AtlasCache>(base->insert_area(town_id, changed));
    });
    EXPECT_EQ(builds, 2);
    EXPECT_NE(mapper.atlas()->areas.at(town_id)->get_room(50), nullptr);
    EXPECT_NE(mapper.atlas()->areas.at(town_id)->get_room(60), nullptr);

    // Two threads writing at once.
    auto write = [&](int first) {
        for (int n = first; n < first + 100; ++n) {
            RoomUpdates updates;
            updates.title = "Room " + std::to_string(n);
            mapper.upsert_room({town_id, n}, updates);
        }
    };
    // The ranges are disjoint, 100 to 199 and 200 to 299, so a missing or wrong title can only
    // come from a lost update.
    std::thread a(write, 100), b(write, 200);
    a.join();
    b.join();
    // The reference does not keep the snapshot alive itself; it stays valid because both writers
    // have ended and nothing below replaces the atlas.
    const AreaCache& area = *mapper.atlas()->areas.at(town_id);
    for (int n = 100; n < 300; ++n) {
        auto room = area.get_room(n);
        ASSERT_NE(room, nullptr) << n;
        EXPECT_EQ(room->title, "Room " + std::to_string(n));
    }
    // Town's two rooms, rooms 50 and 60, the 200 from the threads and Forest's single room: 205 in
    // all.
    EXPECT_EQ(mapper.atlas()->rooms_by_key.size(), 2u + 2u + 200u + 1u);
}

TEST_F(MapperFixture, CreationsWaitForTheServiceAndPutItsIdsIntoTheAtlas) {
    Mapper mapper(cloud());
    ASSERT_TRUE(mapper->load_all_areas());
    size_t loaded = standin.requests().size();

    auto created = mapper->create_area("Harbour");
    ASSERT_TRUE(created) << created.error().to_string();
    auto requests = standin.requests();
    // No waiting is needed here: create_area returns after the answer, so its request is already
    // recorded.
    ASSERT_EQ(requests.size(), loaded + 1);
    EXPECT_EQ(requests.back().method + " " + requests.back().target, "POST /areas");
    EXPECT_EQ(requests.back().body, R"({"name":"Harbour","atlas_id":null})");
    const AreaCache& harbour = *mapper.atlas()->areas.at(*created);
    EXPECT_EQ(harbour.name, "Harbour");
    EXPECT_TRUE(harbour.rooms.empty());

    ExitArgs args;
    args.from_direction = ExitDirection::East;
    // Only an area is given as the goal, with no room number in it.
    args.to_area_id = *created;
    args.weight = 2;
    auto exit = mapper->create_exit({area_id(town), 2}, args);
    ASSERT_TRUE(exit) << exit.error().to_string();
    const RoomCache& gate = *mapper.atlas()->areas.at(area_id(town))->get_room(2);
    ASSERT_EQ(gate.exits.size(), 1u);
    EXPECT_EQ(gate.exits[0].id, *exit);
    EXPECT_EQ(gate.exits[0].to_area_id, *created);

    // An exit of a room the atlas does not hold: the id comes back, the atlas stays.
    standin.put_room(forest, {{"room_number", 8}});
    AtlasCachePtr before = mapper.atlas();
    auto unseen = mapper->create_exit({area_id(forest), 8}, args);
    ASSERT_TRUE(unseen) << unseen.error().to_string();
    EXPECT_EQ(mapper.atlas(), before);

    // A failed creation changes nothing.
    standin.fail(tavrin_test::fail_kind(StandinFailure::NoData));
    auto failed = mapper->create_area("Nope");
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().to_string(), "Serialization error: Missing data field in response");
    EXPECT_EQ(mapper.atlas(), before);
}

TEST_F(MapperFixture, AnExitCreationWaitsForTheQueuedWriteOfItsRoom) {
    Mapper mapper(cloud());
    ASSERT_TRUE(mapper->load_all_areas());
    size_t loaded = standin.requests().size();
    // The room's write is slow; the exit must not overtake it (the service
    // does not know the room before that write).
    StandinFailureRule slow = tavrin_test::fail_delay(300ms);
    // Limited to PUT so that the delay falls on the room's write and not on the exit's POST.
    slow.method = "PUT";
    standin.fail(slow);
    RoomUpdates updates;
    updates.title = "Pier";
    mapper.upsert_room({area_id(town), 5}, updates);
    ExitArgs args;
    args.from_direction = ExitDirection::West;
    auto exit = mapper->create_exit({area_id(town), 5}, args);
    ASSERT_TRUE(exit) << exit.error().to_string();
    // Had the POST gone ahead, it would come first here. Both requests are already recorded
    // because create_exit returned after its own answer.
    EXPECT_EQ(request_lines(loaded),
              (std::vector<std::string>{"PUT /areas/" + town + "/5", "POST /areas/" + town + "/rooms/5/exits"}));
    // The upsert added room 5 to the atlas straight away, so there is a room for the new exit to
    // go into.
    EXPECT_EQ(mapper.atlas()->areas.at(area_id(town))->get_room(5)->exits.size(), 1u);
}

TEST_F(MapperFixture, PropertyNamesOfDotsStayOneSegmentOfTheirRoom) {
    Mapper mapper(cloud());
    for (std::string name : {"..", ".", "a b/c?"}) {
        // Goes to the queue directly and does not need the area in the atlas, which is why this
        // test never loads.
        mapper->send_sync_operation(AreaSyncOperation::SetRoomProperty{area_id(town), 1, name, "v"});
    }
    ASSERT_TRUE(eventually([&] { return mapper->sync_counters().succeeded == 3; }));
    // A bare ".." or "." would be taken as a path step and lead to another resource, so the dots
    // are escaped too. In the third name the space becomes %20, the slash %2F and the question
    // mark %3F.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"PUT /areas/" + town + "/rooms/1/properties/%2E%2E",
                                                         "PUT /areas/" + town + "/rooms/1/properties/%2E",
                                                         "PUT /areas/" + town + "/rooms/1/properties/a%20b%2Fc%3F"}));
    // The stored names are the unescaped ones, which shows that the escaping is undone on arrival.
    // Index 0 is room 1, the first one put into Town.
    ordered_json properties = standin.area(town)->at("rooms")[0]["properties"];
    EXPECT_EQ(properties.dump(),
              R"([{"name":"..","value":"v"},{"name":".","value":"v"},{"name":"a b/c?","value":"v"}])");
}

TEST_F(MapperFixture, TheEndOfTheStoreWaitsForQueuedWrites) {
    {
        Mapper mapper(cloud());
        StandinFailureRule slow = tavrin_test::fail_delay(50ms);
        // Each of the three writes is held up for 50 ms, so they are still pending when the scope
        // closes and the mapper's destructor has to wait for them.
        slow.times = 3;
        standin.fail(slow);
        for (int n : {1, 2, 3}) mapper.upsert_room({area_id(town), n}, RoomUpdates{});
    }
    // Read without any waiting: once the mapper is gone, all three writes must have been sent.
    EXPECT_EQ(request_lines(), (std::vector<std::string>{"PUT /areas/" + town + "/1", "PUT /areas/" + town + "/2",
                                                         "PUT /areas/" + town + "/3"}));
}

TEST_F(MapperFixture, TheEndOfTheStoreIsBoundedAndLogsWhatWasLeftUnsent) {
    tavrin_test::LogCapture capture;
    auto backend = cloud();
    // Watches the backend without owning it, so its expiry shows when the mapper's side has let go
    // of it.
    std::weak_ptr<CloudMapper> watch = backend;
    standin.fail(tavrin_test::fail_delay(1s));
    {
        // The mapper may spend 100 ms on closing, while the first request is held for a second, so
        // the limit is reached with certainty.
        Mapper mapper(std::move(backend), MapperOptions{100ms});
        for (int n : {1, 2, 3}) mapper.upsert_room({area_id(town), n}, RoomUpdates{});
        // Makes sure the first write is in flight before closing. Otherwise the message could
        // count it among the unsent ones instead of reporting two unsent and one in flight.
        ASSERT_TRUE(standin.wait_for_requests(1));
    }
    EXPECT_EQ(capture.messages(kMapperTarget),
              std::vector<std::string>{"Map store closed with 2 sync operations left unsent (1 still in flight)"});
    // The request in flight ends on its own; the two behind it are never sent.
    EXPECT_TRUE(eventually([&] { return watch.expired(); }));
    EXPECT_EQ(request_lines(), std::vector<std::string>{"PUT /areas/" + town + "/1"});
}

}  // namespace
