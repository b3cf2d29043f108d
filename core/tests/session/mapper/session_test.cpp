// A whole session runs a user module that uses the map: with an API key its
// map store talks to the cloud map stand-in; without one every map call fails.
// An alias reports what the module saw as a command sent to the game server.

#include <gtest/gtest.h>

#include "core/tests/session/mapper/user_module.h"
#include "core/tests/session/test_pane.h"
#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"

namespace {

using namespace tavrin_test;

class MapperSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(models::server::create_server("realm", {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", ""}));
        write_file(home.data_folder() / "realm" / "modules" / "map.ts", tavrin_mapper_test::kUserModule);
        ASSERT_TRUE(tavrin_test::save_definitions(
            models::aliases::aliases_format(), "realm",
            {{"report",
              models::aliases::AliasDefinition{
                  "^report$", "'seen ' + JSON.stringify(globalThis.seen)", {}, true, models::ScriptLang::JS}}}));
    }

    // What the module saw, as the alias sent it to the game server.
    std::string report(TestPane& pane) {
        EXPECT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
        EXPECT_TRUE(server.wait_for_client());
        pane.submit("report");
        EXPECT_TRUE(server.wait_received("\r\n"));
        std::string sent = server.received();
        return sent.substr(0, sent.find("\r\n"));
    }

    TempHome home;
    TestServer server;
};

TEST_F(MapperSessionTest, AModuleBuildsSearchesAndWalksTheMapOnTheService) {
    CloudMapStandin standin;
    tavrin_map::mapper::Mapper mapper(
        std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin.base_url(), "key"));
    {
        TestPane pane(31, "realm", "hero", mapper);
        EXPECT_EQ(report(pane), R"(seen ["1>2>3","Square#1:2",1,"created"])");
    }
    // The module's writes in order, then the session's loading of the map.
    std::vector<std::string> requests;
    for (const auto& r : standin.requests()) {
        std::string target = r.target;
        if (target.size() > 8) target = target.substr(0, 7) + "<id>" + target.substr(7 + 36);
        requests.push_back(r.method + " " + target);
    }
    EXPECT_EQ(requests, (std::vector<std::string>{"POST /areas", "PUT /areas/<id>/1", "PUT /areas/<id>/2",
                                                  "PUT /areas/<id>/3", "POST /areas/<id>/rooms/1/exits",
                                                  "POST /areas/<id>/rooms/2/exits", "POST /areas/<id>/rooms/1/exits",
                                                  "POST /areas", "GET /areas", "GET /areas/<id>", "GET /areas/<id>"}));
    EXPECT_EQ(mapper.atlas()->areas.size(), 2u);
}

TEST_F(MapperSessionTest, WithoutAnApiKeyMapCallsThrowAndCreationsReject) {
    TestPane pane(32, "realm", "hero");
    EXPECT_EQ(report(pane), R"(seen ["threw Mapper not enabled in this session",)"
                            R"("rejected Mapper not enabled in this session"])");
}

}  // namespace
