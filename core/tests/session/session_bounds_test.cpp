// Whole sessions against what a hostile server or a careless script does: text
// cut at awkward places, scripts that never return or never stop allocating.
// Each runs a real session thread against a TCP server on 127.0.0.1.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "core/src/session/runtime.h"
#include "core/tests/session/test_pane.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"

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
        ASSERT_TRUE(server.wait_for_new_client());
    }
    // A trigger on `pattern` whose action is the JavaScript `script`.
    void add_script_trigger(const std::string& name, const std::string& pattern, const std::string& script) {
        models::triggers::TriggerDefinition definition;
        definition.patterns = std::vector<std::string>{pattern};
        definition.script = script;
        definition.language = models::ScriptLang::JS;
        add_trigger(name, definition);
    }
    void add_module(const std::string& name, const std::string& source) {
        write_file(home.data_folder() / "realm" / "modules" / name, source);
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

// Bounds for the tests: a short time, a small heap, or none at all (so that
// only a stop asked for can end a script).
const js_runtime::ScriptLimits kShortTime{.run_time = std::chrono::milliseconds(1000), .heap_bytes = std::nullopt};
const js_runtime::ScriptLimits kSmallHeap{.run_time = std::nullopt, .heap_bytes = std::size_t{64} << 20};
const js_runtime::ScriptLimits kUnbounded{};

// Waits (bounded) until a script wrote `text` with console.log.
bool wait_for_console(const LogCapture& capture, const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        auto logged = capture.messages("js_runtime::console");
        if (std::find(logged.begin(), logged.end(), text) != logged.end()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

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

TEST_F(SessionBoundsTest, AScriptPastTheTimeLimitIsStoppedAndTheSessionGoesOn) {
    add_script_trigger("spin", "^spin$", "for (;;) {}");
    add_script_trigger("greet", "^hello$", "'hi'");
    struct Case {
        const char* name;
        std::string module;
        std::string server_text;  // what sets the script off
    };
    std::vector<Case> cases = {
        {"a trigger's script", "", "spin\r\nafter spin\r\n"},  // the next line comes in the same read
        {"a timer's callback", "setTimeout(() => { for (;;) {} }, 0);\n", "after spin\r\n"},
        {"a module's top level", "for (;;) {}\n", "after spin\r\n"},
    };
    uint32_t id = 50;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.data_folder() / "realm" / "modules");
        if (!c.module.empty()) add_module("spin.js", c.module);
        TestPane pane(id++, "realm", "hero", std::nullopt, kShortTime);
        connect(pane);
        server.write(c.server_text);
        ASSERT_TRUE(pane.wait_for_line("Script ran for more than 1 s and was stopped"));
        ASSERT_TRUE(pane.wait_for_line("after spin"));
        server.write("hello\r\n");
        ASSERT_TRUE(server.wait_received("hi\r\n"));
    }
}

TEST_F(SessionBoundsTest, ShutdownAndJoinNeverWaitOnASpinningScript) {
    add_script_trigger("spin", "^spin$", "console.log('trigger spinning'); for (;;) {}");
    struct Case {
        const char* name;
        std::string module;
        const char* spinning;
    };
    std::vector<Case> cases = {
        {"a module's top level, before the session is ready", "console.log('module spinning'); for (;;) {}\n",
         "module spinning"},
        {"a trigger's script", "", "trigger spinning"},
    };
    uint32_t id = 60;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.data_folder() / "realm" / "modules");
        if (!c.module.empty()) add_module("spin.js", c.module);
        LogCapture capture;
        {
            TestPane pane(id++, "realm", "hero", std::nullopt, kUnbounded);
            if (c.module.empty()) {
                connect(pane);
                server.write("spin\r\n");
            }
            ASSERT_TRUE(wait_for_console(capture, c.spinning));
        }  // the pane goes: Shutdown
        auto joined = std::async(std::launch::async, [] { session::runtime::join_runtime_threads(); });
        ASSERT_EQ(joined.wait_for(std::chrono::seconds(60)), std::future_status::ready);
    }
}

TEST_F(SessionBoundsTest, AReloadStopsTheScriptRunningNow) {
    add_script_trigger("spin", "^spin$", "console.log('spinning'); for (;;) {}");
    add_script_trigger("greet", "^hello$", "'hi'");
    LogCapture capture;
    TestPane pane(70, "realm", "hero", std::nullopt, kUnbounded);
    connect(pane);
    server.write("spin\r\n");
    ASSERT_TRUE(wait_for_console(capture, "spinning"));
    pane.reload();
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }));
    EXPECT_TRUE(pane.wait_for_line("Script was interrupted"));
    server.write("hello\r\n");
    ASSERT_TRUE(server.wait_received("hi\r\n"));
}

TEST_F(SessionBoundsTest, AScriptThatFillsTheHeapIsStoppedAndTheSessionRebuildsItsScripts) {
    // A global keeps what it allocated, so the engine cannot go on: it is made anew.
    add_script_trigger("hog", "^hog$", "var a = []; for (;;) a.push(new Array(1e6).fill(1.5));");
    add_script_trigger("greet", "^hello$", "'hi'");
    TestPane pane(80, "realm", "hero", std::nullopt, kSmallHeap);
    connect(pane);
    server.write("hog\r\nafter hog\r\n");
    ASSERT_TRUE(pane.wait_for_line("Script used more than 64 MB of memory and was stopped"));
    ASSERT_TRUE(pane.wait_for_line("Script memory is still full after a script was stopped: reloading the "
                                   "session's scripts"));
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }));
    ASSERT_TRUE(pane.wait_for_line("after hog"));
    server.write("hello\r\n");
    ASSERT_TRUE(server.wait_received("hi\r\n"));
}
