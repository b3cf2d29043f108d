// A user module run by a real script engine uses the map through `mapper`,
// against the cloud map stand-in; and without a map store every call fails.

#include <gtest/gtest.h>

#include <asio.hpp>

#include "core/src/session/runtime/script_engine.h"
#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/temp_home.h"

namespace tavrin_core::session::runtime::script_engine {
namespace {

// The user module of both tests: it records what it saw in `globalThis.seen`.
constexpr const char* kModule = R"(
const seen: string[] = [];
globalThis.seen = seen;
try {
  const town = await mapper.createArea("Town");
  const square = mapper.createRoom(town, { title: "Square", description: "A busy square." });
  const street = mapper.createRoom(town, { title: "Street", description: "Narrow." });
  const gate = mapper.createRoom(town.id, { title: "Gate", description: "Tall." });
  await mapper.createRoomExit(town, square, { from_direction: "East", to_area_id: town.id, to_room_number: street });
  await mapper.createRoomExit(town, street, { from_direction: "East", to_area_id: town.id, to_room_number: gate });
  await mapper.createRoomExit(town, square, { from_direction: "North", to_area_id: town.id, to_room_number: gate, weight: 5 });
  seen.push(mapper.getPathBetweenRooms(town.id, square, town.id, gate).map(([, n]) => n).join(">"));
  const here = mapper.listRoomsByTitleDescriptionAndVisibleExits("Square", "A busy square.", ["North", "East"]);
  seen.push(here.map((r) => `${r.title}#${r.room_number}:${r.exits.length}`).join());
  seen.push(mapper.listRoomsByTitleAndDescription("Street", "Narrow.").length);
} catch (e) {
  seen.push("threw " + e.message);
}
await mapper.createArea("Other").then(() => seen.push("created"), (e) => seen.push("rejected " + e.message));
)";

class MapperEngineTest : public ::testing::Test {
public:
    std::unique_ptr<ScriptEngine> make_engine(std::optional<tavrin_map::mapper::Mapper> mapper) {
        auto modules = home_.data_folder() / "server" / "modules";
        std::filesystem::create_directories(modules);
        tavrin_test::write_file(modules / "map.ts", kModule);
        return std::make_unique<ScriptEngine>(SessionId{1}, make_shared_string("server"), make_shared_string("hero"),
                                              jsx_widgets::widget::JsxRoot(), std::move(mapper), actions_.first,
                                              events_.first, pending_, line_count_, io_);
    }

    static std::string seen(ScriptEngine& engine) {
        js_runtime::Scope scope(engine.runtime());
        auto value = engine.runtime().evaluate("test.js", "JSON.stringify(globalThis.seen)");
        return value ? js_runtime::to_string(scope.isolate(), scope.context(), *value) : value.error().message();
    }

    tavrin_test::TempHome home_;
    std::shared_ptr<asio::io_context> io_ = std::make_shared<asio::io_context>();
    std::pair<ActionSender, ActionReceiver> actions_ = action_queue();
    std::pair<EventSender, EventReceiver> events_ = event_channel();
    PendingLineOperations pending_ = std::make_shared<std::vector<line_operation::LineOperation>>();
    LineCount line_count_ = std::make_shared<std::size_t>(0);
};

TEST_F(MapperEngineTest, AUserModuleBuildsAndWalksTheMap) {
    tavrin_test::CloudMapStandin standin;
    tavrin_map::mapper::Mapper mapper(std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin.base_url(), "key"));
    ASSERT_TRUE(mapper->load_all_areas());
    auto engine = make_engine(mapper);
    EXPECT_EQ(seen(*engine), R"(["1>2>3","Square#1:2",1,"created"])");

    ASSERT_TRUE(standin.wait_for_requests(9));
    std::vector<std::string> requests;
    for (const auto& r : standin.requests()) requests.push_back(r.method + " " + r.target.substr(0, 7));
    EXPECT_EQ(requests, (std::vector<std::string>{"GET /areas", "POST /areas", "PUT /areas/", "PUT /areas/",
                                                  "PUT /areas/", "POST /areas/", "POST /areas/", "POST /areas/",
                                                  "POST /areas"}));
}

TEST_F(MapperEngineTest, WithoutAMapStoreCallsThrowAndCreationsReject) {
    auto engine = make_engine(std::nullopt);
    EXPECT_EQ(seen(*engine), R"(["threw Mapper not enabled in this session",)"
                             R"("rejected Mapper not enabled in this session"])");
}

}  // namespace
}  // namespace tavrin_core::session::runtime::script_engine
