// Whole sessions against what a hostile server or a careless script does: text
// cut at awkward places, scripts that never return or never stop allocating.
// Each runs a real session thread against a TCP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/tests/session/test_pane.h"
#include "test_support/src/test_server.h"
#include "test_support/src/temp_home.h"

using namespace tavrin_test;

namespace {

class SessionBoundsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(models::server::create_server("realm", {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", ""}));
    }
    void connect(TestPane& pane) {
        ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
        ASSERT_TRUE(server.wait_for_client());
    }
    void add_trigger(const std::string& name, models::triggers::TriggerDefinition definition) {
        auto triggers = models::triggers::load_triggers("realm");
        ASSERT_TRUE(triggers);
        (*triggers)[name] = std::move(definition);
        ASSERT_TRUE(models::triggers::save_triggers("realm", *triggers));
    }

    TempHome home;
    TestServer server;
};

// The raw texts of every server line the pane was given, in order.
std::string raw_text_shown(TestPane& pane) {
    std::string raw;
    for (const auto& batch : pane.raw_batches())
        for (const BufferUpdate& update : *batch)
            if (auto* append = get_if<BufferUpdate::Append>(update); append && append->line->raw)
                raw += *append->line->raw;
    return raw;
}

}  // namespace

TEST_F(SessionBoundsTest, ACharacterSplitAcrossReadsStaysWholeInTheRawText) {
    models::triggers::TriggerDefinition on_raw;
    on_raw.raw_patterns = std::vector<std::string>{"é au lait"};
    on_raw.script = "drink";
    add_trigger("coffee", on_raw);
    TestPane pane(40, "realm", "hero");
    connect(pane);

    server.write("Line 7: caf\xC3");  // the read ends inside "é"
    ASSERT_TRUE(pane.wait_for_line("Line 7: caf"));
    server.write("\xA9 au lait\r\n");
    ASSERT_TRUE(server.wait_received("drink\r\n"));
    ASSERT_TRUE(pane.wait_for_line("é au lait"));
    EXPECT_EQ(raw_text_shown(pane), "Line 7: café au lait");
}
