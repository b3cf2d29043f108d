// A user module run by a real script engine uses the map through `mapper`,
// against the cloud map stand-in; and without a map store every call fails.

#include <gtest/gtest.h>

#include <asio.hpp>

#include "core/src/session/runtime/script_engine.h"
#include "core/tests/session/mapper/user_module.h"
#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/temp_home.h"

namespace tavrin_core::session::runtime::script_engine {
namespace {

class MapperEngineTest : public ::testing::Test {
public:
    // The module file must be on disk before the engine is built, because the tests read what it
    // left behind straight afterwards. The "server" folder matches the server name passed to the
    // engine.
    std::unique_ptr<ScriptEngine> make_engine(std::optional<tavrin_map::mapper::Mapper> mapper) {
        auto modules = home_.data_folder() / "server" / "modules";
        std::filesystem::create_directories(modules);
        tavrin_test::write_file(modules / "map.ts", tavrin_mapper_test::kUserModule);
        return std::make_unique<ScriptEngine>(SessionId{1}, make_shared_string("server"),
                                              jsx_widgets::widget::JsxRoot(), std::move(mapper), actions_.first,
                                              events_.first, pending_, line_count_, io_);
    }

    // The module leaves its results in globalThis.seen, and they are compared as one JSON string.
    // If evaluation fails, the error message is returned instead and shows up in the failed
    // comparison. The scope must be open before the evaluation and stay open while the value is
    // turned into text.
    static std::string seen(ScriptEngine& engine) {
        js_runtime::Scope scope(engine.runtime());
        auto value = engine.runtime().evaluate("test.js", "JSON.stringify(globalThis.seen)");
        return value ? js_runtime::to_string(scope.isolate(), scope.context(), *value) : value.error().message();
    }

    tavrin_test::TempHome home_;
    std::shared_ptr<asio::io_context> io_ = std::make_shared<asio::io_context>();
    // The fixture keeps the receiving ends as well as the sending ones, so both halves outlive the
    // engine, which is local to each test.
    std::pair<ActionSender, ActionReceiver> actions_ = action_queue();
    std::pair<EventSender, EventReceiver> events_ = event_channel();
    PendingLineOperations pending_ = std::make_shared<line_operation::PendingOperations>();
    LineCount line_count_ = std::make_shared<std::size_t>(0);
};

TEST_F(MapperEngineTest, AUserModuleBuildsAndWalksTheMap) {
    tavrin_test::CloudMapStandin standin;
    tavrin_map::mapper::Mapper mapper(
        std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin.base_url(), "key"));
    // Loading comes before the engine starts and accounts for the "GET /areas" that heads the
    // expected requests.
    ASSERT_TRUE(mapper->load_all_areas());
    auto engine = make_engine(mapper);
    EXPECT_EQ(seen(*engine), R"(["1>2>3","Square#1:2",1,"created"])");

    // Waiting for the count keeps the comparison from running before the last requests have
    // arrived.
    ASSERT_TRUE(standin.wait_for_requests(9));
    std::vector<std::string> requests;
    // Seven characters are enough to tell "/areas" from "/areas/", and the cut drops the ids that
    // follow.
    for (const auto& r : standin.requests()) requests.push_back(r.method + " " + r.target.substr(0, 7));
    EXPECT_EQ(requests,
              (std::vector<std::string>{"GET /areas", "POST /areas", "PUT /areas/", "PUT /areas/", "PUT /areas/",
                                        "POST /areas/", "POST /areas/", "POST /areas/", "POST /areas"}));
}

TEST_F(MapperEngineTest, WithoutAMapStoreCallsThrowAndCreationsReject) {
    auto engine = make_engine(std::nullopt);
    // A plain call throws at once, while a creation returns a promise that rejects, so the same
    // message arrives by two routes.
    EXPECT_EQ(seen(*engine), R"(["threw Mapper not enabled in this session",)"
                             R"("rejected Mapper not enabled in this session"])");
}

}  // namespace
}  // namespace tavrin_core::session::runtime::script_engine
