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

#include "core/src/models/hotkeys.h"
#include "core/src/models/triggers.h"
#include "core/src/session.h"
#include "core/src/session/connection.h"
#include "core/src/session/registry.h"
#include "core/src/session/runtime.h"
#include "core/tests/session/test_pane.h"
#include "test_support/src/definition_files.h"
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
    void connect(TestPane& pane, std::chrono::seconds timeout = std::chrono::seconds(10)) {
        ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }, timeout));
        ASSERT_TRUE(server.wait_for_client(timeout));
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
        auto triggers = tavrin_test::read_definitions(models::triggers::triggers_format(), "realm");
        ASSERT_TRUE(triggers);
        (*triggers)[name] = std::move(definition);
        ASSERT_TRUE(tavrin_test::save_definitions(models::triggers::triggers_format(), "realm", *triggers));
    }

    TempHome home;
    TestServer server;
};

// Bounds for the tests: a short time, a small heap, or none at all (so that
// only a stop asked for can end a script).
const js_runtime::ScriptLimits kShortTime{.run_time = std::chrono::milliseconds(1000), .heap_bytes = std::nullopt};
const js_runtime::ScriptLimits kSmallHeap{.run_time = std::nullopt, .heap_bytes = std::size_t{64} << 20};
const js_runtime::ScriptLimits kUnbounded{};
// The sessions' own heap, with no time limit to race it.
const js_runtime::ScriptLimits kSessionHeap{.run_time = std::nullopt,
                                            .heap_bytes = SessionParams{}.script_limits.heap_bytes};
// A time limit that one long built-in call passes long before it reaches the heap limit.
const js_runtime::ScriptLimits kShortTimeSmallHeap{.run_time = std::chrono::milliseconds(200),
                                                   .heap_bytes = std::size_t{64} << 20};

// Waits (bounded) until a record of `target` begins with `text`.
bool wait_for_log(const LogCapture& capture, const std::string& target, const std::string& text) {
    for (int i = 0; i < 3000; ++i) {
        for (const auto& message : capture.messages(target))
            if (message.starts_with(text)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// Waits (bounded) until a script wrote `text` with console.log.
bool wait_for_console(const LogCapture& capture, const std::string& text) {
    return wait_for_log(capture, "js_runtime::console", text);
}

}  // namespace

TEST_F(SessionBoundsTest, ACharacterSplitAcrossReadsStaysWholeInTheRawText) {
    models::triggers::TriggerDefinition on_raw;
    on_raw.raw_patterns = std::vector<std::string>{"é au lait"};
    on_raw.script = "drink";
    add_trigger("coffee", on_raw);
    TestPane pane(40, "realm", "hero");
    connect(pane);

    server.write("Line 7: caf\xC3");                             // the read ends inside "é"
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // well within the line-end wait
    server.write("\xA9 au lait\r\n");
    ASSERT_TRUE(server.wait_received("drink\r\n"));
    ASSERT_TRUE(pane.wait_for_line("é au lait"));
    auto raw = pane.shown_raw();
    EXPECT_NE(std::find(raw.begin(), raw.end(), "Line 7: café au lait"), raw.end()) << ::testing::PrintToString(raw);
}

TEST_F(SessionBoundsTest, ASubnegotiationOrEscapeSequenceNeverEndedHidesNoLaterOutputAndLosesNone) {
    LogCapture capture;
    TestPane pane(41, "realm", "hero");
    connect(pane);
    const std::string text = "a line of text that is no part of any option";
    std::string flood;
    size_t flood_lines = 0;
    for (; flood.size() < (size_t{1} << 20); ++flood_lines) flood += text + "\r\n";
    struct Opening {
        std::string bytes, warning, after;
    };
    size_t openings = 0;
    for (const Opening& opening : {Opening{"\xFF\xFA\x18", "Telnet subnegotiation (option 24)", "hello"},
                                   Opening{"\x1b]0;", "Escape sequence (OSC)", "and goodbye"}}) {
        SCOPED_TRACE(opening.warning);
        ++openings;
        server.write(opening.bytes + flood + opening.after + "\r\n");
        ASSERT_TRUE(pane.wait_for_line(opening.after));
        const auto lines = pane.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.ends_with(text); }),
                  openings * flood_lines);
        auto abandoned = capture.messages("tavrin_core::session::connection");
        EXPECT_EQ(std::count_if(abandoned.begin(), abandoned.end(),
                                [&](const std::string& m) { return m.starts_with(opening.warning); }),
                  1)
            << ::testing::PrintToString(abandoned);
        pane.submit("still talking after " + opening.after);
        ASSERT_TRUE(server.wait_received("still talking after " + opening.after + "\r\n"));
    }
}

// A server that opens a string or subnegotiation and never ends it, then talks
// slowly: every line still arrives, in order, and the prompt after them too.
TEST_F(SessionBoundsTest, AStringOrSubnegotiationNeverEndedHoldsBackSlowOutputOnlyForAMoment) {
    LogCapture capture;
    TestPane pane(42, "realm", "hero");
    connect(pane);
    struct Opening {
        std::string name, bytes, warning;
    };
    for (const Opening& opening :
         {Opening{"osc", "\x1b]0;title", "Escape sequence (OSC) not ended within 1 s"},
          Opening{"sb", "\xFF\xFA\x18", "Telnet subnegotiation (option 24) not ended within 1 s"}}) {
        SCOPED_TRACE(opening.name);
        std::vector<std::string> sent;
        server.write(opening.bytes);
        for (int i = 1; i <= 4; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the pace of a slow server
            sent.push_back(opening.name + " line " + std::to_string(i));
            server.write(sent.back() + "\r\n");
        }
        const std::string prompt = opening.name + " prompt> ";
        server.write(prompt);
        ASSERT_TRUE(pane.wait_for_line(prompt, std::chrono::seconds(30)));
        // Each line once, in the order sent, the prompt last.
        sent.push_back(prompt);
        const auto lines = pane.lines();
        size_t at = 0;
        for (const std::string& expected : sent) {
            auto found = std::find_if(lines.begin() + at, lines.end(),
                                      [&](const std::string& l) { return l.find(expected) != std::string::npos; });
            ASSERT_NE(found, lines.end()) << expected << " in " << ::testing::PrintToString(lines);
            at = static_cast<size_t>(found - lines.begin()) + 1;
            EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                    [&](const std::string& l) { return l.find(expected) != std::string::npos; }),
                      1);
        }
        auto warnings = capture.messages("tavrin_core::session::connection");
        EXPECT_EQ(std::count_if(warnings.begin(), warnings.end(),
                                [&](const std::string& m) { return m.starts_with(opening.warning); }),
                  1)
            << ::testing::PrintToString(warnings);
        server.write("\r\n");
    }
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

TEST_F(SessionBoundsTest, AStopNoticeComesAfterTheLineAndWhatTheScriptShowed) {
    struct Case {
        const char* name;
        std::string module;
        std::string server_text;
        std::vector<std::string> before_notice;  // the lines just before it, as they end
    };
    std::vector<Case> cases = {
        {"a trigger's function",
         "createTrigger('slow', '^SLOW$', () => { echo('SLOW-START'); for (;;) {} });\n",
         "SLOW\r\n",
         {"SLOW", "SLOW-START"}},
        {"a timer's callback", "setTimeout(() => { echo('TIMER-START'); for (;;) {} }, 0);\n", "", {"TIMER-START"}},
        {"a module's top level", "echo('MODULE-START'); for (;;) {}\n", "", {"MODULE-START"}},
    };
    const std::string notice = "Script ran for more than 1 s and was stopped";
    uint32_t id = 92;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.data_folder() / "realm" / "modules");
        add_module("slow.js", c.module);
        TestPane pane(id++, "realm", "hero", std::nullopt, kShortTime);
        connect(pane);
        server.write(c.server_text);
        ASSERT_TRUE(pane.wait_for_line(notice));
        server.write("after slow\r\n");
        ASSERT_TRUE(pane.wait_for_line("after slow"));
        auto lines = pane.lines();
        auto at = std::find_if(lines.begin(), lines.end(),
                               [&](const std::string& l) { return l.find(notice) != std::string::npos; });
        ASSERT_GE(at - lines.begin(), static_cast<long>(c.before_notice.size())) << ::testing::PrintToString(lines);
        for (size_t i = 0; i < c.before_notice.size(); ++i)
            EXPECT_TRUE((at - c.before_notice.size() + i)->ends_with(c.before_notice[i]))
                << c.before_notice[i] << ::testing::PrintToString(lines);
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
    ASSERT_TRUE(
        pane.wait_for_line("Script memory is still full after a script was stopped: reloading the "
                           "session's scripts"));
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }));
    ASSERT_TRUE(pane.wait_for_line("after hog"));
    server.write("hello\r\n");
    ASSERT_TRUE(server.wait_received("hi\r\n"));
}

// After the engine rebuilds itself, a key the pane still holds under its old
// id runs what that key is bound to now, or nothing; never another hotkey.
TEST_F(SessionBoundsTest, AfterARebuildAnOldHotkeyIdRunsWhatItsKeyIsBoundToNow) {
    add_script_trigger("hog", "^hog$", "var a = []; for (;;) a.push(new Array(1e6).fill(1.5));");
    auto hotkey = [](std::string key, std::string script) {
        models::hotkeys::HotkeyDefinition definition;
        definition.key = std::move(key);
        definition.modifiers = {"CTRL"};
        definition.script = std::move(script);
        return definition;
    };
    ASSERT_TRUE(tavrin_test::save_definitions(models::hotkeys::hotkeys_format(), "realm",
                                              {{"a", hotkey("F1", "one")}, {"b", hotkey("F2", "two")}}));
    TestPane pane(81, "realm", "hero", std::nullopt, kSmallHeap);
    connect(pane);
    auto registered = [&](size_t count) {
        return pane.wait_until([&] {
            const auto& events = pane.events_unlocked();
            return static_cast<size_t>(std::count_if(events.begin(), events.end(), [](const std::string& e) {
                       return e.starts_with("RegisterHotkey");
                   })) == count;
        });
    };
    ASSERT_TRUE(registered(2));  // a (F1) is 0, b (F2) is 1

    // The files change before the rebuild: a new hotkey sorts first, F1 does
    // something else, F2 is bound to nothing.
    ASSERT_TRUE(tavrin_test::save_definitions(models::hotkeys::hotkeys_format(), "realm",
                                              {{"a", hotkey("F1", "uno")}, {"0", hotkey("F3", "three")}}));
    server.write("hog\r\n");
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }, std::chrono::seconds(60)));
    ASSERT_TRUE(registered(4));
    EXPECT_EQ(pane.events().back(), "RegisterHotkey 3");
    pane.send(RuntimeAction::RunHotkey{HotkeyId{0}});
    pane.send(RuntimeAction::RunHotkey{HotkeyId{1}});
    pane.send(RuntimeAction::RunHotkey{HotkeyId{2}});
    pane.submit("done");
    ASSERT_TRUE(server.wait_received("done\r\n"));
    EXPECT_EQ(server.received(), "uno\r\nthree\r\ndone\r\n");
    for (const auto& line : pane.lines()) EXPECT_EQ(line.find("not found"), std::string::npos) << line;
}

TEST_F(SessionBoundsTest, AScriptThatPassesTheHeapLimitInOneCallIsStoppedAndTheSessionGoesOn) {
    // The keys of a long string: many times the heap in one built-in call,
    // which returns before the stop can take effect.
    add_script_trigger("keys", "^keys$", "Object.keys('x'.repeat(1 << 21)); 'finished'");
    struct Case {
        const char* name;
        std::string module;
        js_runtime::ScriptLimits limits;
        const char* stopped;
    };
    std::vector<Case> cases = {
        {"a module's top level", "Object.keys('x'.repeat(1 << 23));\n", kSessionHeap,
         "Script used more than 256 MB of memory and was stopped"},
        {"a trigger's script", "", kSmallHeap, "Script used more than 64 MB of memory and was stopped"},
        // Still in the call when its time is up, it goes on until the heap limit:
        // that is where it stops.
        {"a trigger's script past its time first", "", kShortTimeSmallHeap,
         "Script used more than 64 MB of memory and was stopped"},
    };
    uint32_t id = 85;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(home.data_folder() / "realm" / "modules");
        if (!c.module.empty()) add_module("keys.js", c.module);
        TestPane pane(id++, "realm", "hero", std::nullopt, c.limits);
        // The call takes seconds, more on a busy machine.
        const auto slow = std::chrono::seconds(120);
        connect(pane, slow);
        if (c.module.empty()) server.write("keys\r\n");
        ASSERT_TRUE(pane.wait_for_line("and was stopped", slow));
        auto lines = pane.lines();
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [](const std::string& l) { return l.find("and was stopped") != std::string::npos; }),
                  1)
            << ::testing::PrintToString(lines);
        EXPECT_TRUE(pane.wait_for_line(c.stopped)) << ::testing::PrintToString(lines);
        server.write("after keys\r\n");
        ASSERT_TRUE(pane.wait_for_line("after keys"));
    }
    // What the finished script returned was not sent.
    EXPECT_EQ(server.received().find("finished"), std::string::npos);
}

TEST_F(SessionBoundsTest, AServerThatStopsReadingDoesNotStopOurReading) {
    TestPane pane(90, "realm", "hero");
    connect(pane);
    server.pause_reading();
    // Far more than the socket buffers and our outgoing queue hold together.
    constexpr int kCommands = 512;
    const std::string padding(32 * 1024, 'x');
    auto command = [&](int i) { return "cmd" + std::to_string(10000 + i) + " " + padding; };
    for (int i = 0; i < kCommands; ++i) pane.submit(command(i));
    ASSERT_TRUE(pane.wait_for_line(command(kCommands - 1)));
    ASSERT_TRUE(pane.wait_for_line("Send error: The server is not reading"));

    // What the server writes now still shows, though our writes wait.
    server.write("still reading\r\n");
    ASSERT_TRUE(pane.wait_for_line("still reading"));

    // Each command either reached the server, in order, or said it was not sent.
    std::string expected;
    auto lines = pane.lines();
    for (size_t i = 0; i < lines.size(); ++i) {
        if (!lines[i].starts_with("cmd")) continue;
        bool refused = i + 1 < lines.size() && lines[i + 1].starts_with("Send error: The server is not reading");
        if (!refused) expected += lines[i] + "\r\n";
    }
    server.resume_reading();
    ASSERT_TRUE(server.wait_until_received_size(expected.size(), std::chrono::seconds(30)));
    EXPECT_TRUE(server.received() == expected);
}

TEST_F(SessionBoundsTest, AFloodIntoAPaneThatDoesNotDrainStopsOurReadingAndLosesNoLine) {
    LogCapture capture;
    TestPane pane(91, "realm", "hero");
    connect(pane);
    auto runtime = session::registry::get_runtime(SessionId{91});
    ASSERT_TRUE(runtime);
    const session::runtime::ActionSender& queue = (*runtime)->action_tx;
    pane.pause();
    // Far more than the event channel and the action queue take.
    constexpr int kLines = 400000;
    const std::string tail = " of the flood\r\n";
    std::string flood;
    for (int i = 0; i < kLines; ++i) flood += "Line " + std::to_string(1000000 + i) + tail;
    std::thread writer([&] { server.write(flood); });

    // The connection stops reading once the session is behind...
    ASSERT_TRUE(wait_for_log(capture, "tavrin_core::session::connection", "Reading paused"));
    // ...and so the queue holds at most its bound and one read's lines while
    // the pane takes nothing.
    const size_t bound = connection::kIncomingLimit + connection::kReadSize / (tail.size() + 12) + 2;
    for (int i = 0; i < 100; ++i) {
        ASSERT_LE(queue.len(), bound);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }

    pane.resume();
    writer.join();
    ASSERT_TRUE(pane.wait_until(
        [&] { return !pane.lines_unlocked().empty() && pane.lines_unlocked().back().starts_with("Line 1399999 of"); },
        std::chrono::seconds(60)));
    auto lines = pane.lines();
    auto first = std::find(lines.begin(), lines.end(), "Line 1000000 of the flood");
    ASSERT_EQ(lines.end() - first, kLines);
    for (int i = 0; i < kLines; ++i) ASSERT_EQ(first[i], "Line " + std::to_string(1000000 + i) + " of the flood");
}
