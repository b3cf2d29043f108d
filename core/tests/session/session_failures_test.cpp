// What a player is told when something fails, in the session and in
// tavrin.log: why a connection failed or ended, and which alias, trigger or
// module a script error belongs to. Whole sessions over TCP on 127.0.0.1 with
// a real script engine.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include <asio.hpp>

#include "core/src/models/aliases.h"
#include "core/src/models/triggers.h"
#include "core/src/session/channel.h"
#include "core/src/session/connection.h"
#include "core/tests/session/test_pane.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"

using namespace tavrin_test;

namespace {

// Drives failing sessions through a table of cases, then one bare connection, and checks each
// failure in two places: the text shown and the captured log record. A case carries callbacks that
// write its files, act on the running session and compute the expected texts. The loop runs them
// around the pane's construction, because files and log capture must be in place before the
// session starts. The second test has no session: it runs the I/O loop itself and reads the
// connection's echoes from the action queue.
constexpr const char* kConnectionTarget = "tavrin_core::session::connection";
constexpr const char* kRuntimeTarget = "tavrin_core::session::runtime";
constexpr const char* kEngineTarget = "tavrin_core::session::runtime::script_engine";

// The fields are filled by position, so this list has to follow the field order of
// AliasDefinition.
models::aliases::AliasDefinition js_alias(const std::string& pattern, const std::string& script) {
    return {pattern, script, {}, true, models::ScriptLang::JS};
}

// Sets just the pattern, script and language; the other fields keep the defaults of
// TriggerDefinition.
models::triggers::TriggerDefinition js_trigger(const std::string& pattern, const std::string& script) {
    models::triggers::TriggerDefinition definition;
    definition.patterns = std::vector<std::string>{pattern};
    definition.script = script;
    definition.language = models::ScriptLang::JS;
    return definition;
}

// Compares level, target and message for equality, so a right text at the wrong level, or with
// anything added to it, does not count.
bool logged(const LogCapture& capture, const std::string& level, const std::string& target,
            const std::string& message) {
    // The local copy gives begin and end the same container, whatever is logged while the search
    // runs.
    auto records = capture.records();
    return std::any_of(records.begin(), records.end(), [&](const CapturedLog& r) {
        return r.level == level && r.target == target && r.message == message;
    });
}

// Builds the text printed when an expected record is missing; debug and trace records are left out
// to keep it readable.
std::string describe(const LogCapture& capture) {
    std::string out;
    for (const auto& r : capture.records())
        if (r.level != "debug" && r.level != "trace") out += r.level + " " + r.target + ": " + r.message + "\n";
    return out;
}

TEST(SessionFailures, ThePaneAndTheLogSayWhatFailedAndWhy) {
    // Holds references to the loop's locals, so a Context is valid for one case only. The
    // callbacks need it because the port and the folder are not known when the table is built.
    struct Context {
        TempHome& home;
        TestServer& server;
        std::string port;  // the test server's
        std::string modules;
    };
    struct Case {
        const char* what;
        // The server's host and port ("" and 0: the test server).
        std::string host;
        // Not read when the host is empty: the loop decides by the host alone and then takes the
        // test server's port.
        uint16_t port;
        // Writes the server's files before the session starts.
        std::function<void(Context&)> prepare;
        // What the player or the server does once the session is up.
        std::function<void(TestPane&, TestServer&)> act;
        // Lines the pane shows (each a whole line, in this order), and the log
        // record: level, target, text.
        std::function<std::vector<std::string>(const Context&)> shown;
        std::string level, target;
        // A function rather than a string, since some records contain the port or the modules
        // folder of the running case.
        std::function<std::string(const Context&)> record;
    };
    const auto nothing = [](Context&) {};
    // For failures that come from starting or connecting, with no step by the player or the
    // server.
    const auto wait = [](TestPane&, TestServer&) {};
    const Case cases[] = {
        {"a port nobody listens on", "127.0.0.1", 1, nothing, wait,
         [](const Context&) { return std::vector<std::string>{"Connection failed: connection refused"}; }, "warning",
         kConnectionTarget,
         [](const Context&) { return std::string("Connection to 127.0.0.1:1 failed: connection refused"); }},
        // A name under .invalid never resolves (RFC 6761).
        {"a host that does not exist", "nowhere.invalid", 4000, nothing, wait,
         [](const Context&) { return std::vector<std::string>{"Connection failed: host not found"}; }, "warning",
         kConnectionTarget,
         [](const Context&) { return std::string("Connection to nowhere.invalid:4000 failed: host not found"); }},
        {"a server that closes the connection", "", 0, nothing,
         [](TestPane& pane, TestServer& server) {
             // Both ends have to be up first: the server needs an accepted client to close, and
             // the pane must have connected for this to be a lost connection and not a failed one.
             ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
             ASSERT_TRUE(server.wait_for_client());
             server.close_client();
         },
         [](const Context&) { return std::vector<std::string>{"Connection lost"}; }, "info", kConnectionTarget,
         [](const Context& c) { return "Connection to 127.0.0.1:" + c.port + " lost: closed by the server"; }},
        {"an alias that never returns", "", 0,
         [](Context&) {
             // The endless loop ends through the one-second run limit given to the pane below,
             // which is also where the "1 s" in the expected text comes from.
             ASSERT_TRUE(tavrin_test::save_definitions(models::aliases::aliases_format(), "realm",
                                                       {{"heal", js_alias("^heal$", "for (;;) {}")}}));
         },
         [](TestPane& pane, TestServer&) {
             ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
             pane.submit("heal");
         },
         [](const Context&) {
             return std::vector<std::string>{"Error in alias 'heal': Script ran for more than 1 s and was stopped"};
         },
         "warning", kEngineTarget,
         [](const Context&) {
             return std::string("Error in alias 'heal': Script ran for more than 1 s and was stopped");
         }},
        {"a trigger that throws", "", 0,
         [](Context&) {
             // For "Bob tells you hello" the group captures "Bob", so the script throws "no answer
             // for Bob" and the engine's text puts the error's type, "Error: ", before it.
             ASSERT_TRUE(tavrin_test::save_definitions(
                 models::triggers::triggers_format(), "realm",
                 {{"tell", js_trigger("^(\\w+) tells you", "throw new Error('no answer for ' + matches.$1)")}}));
         },
         [](TestPane& pane, TestServer& server) {
             ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
             ASSERT_TRUE(server.wait_for_client());
             server.write("Bob tells you hello\r\n");
         },
         [](const Context&) {
             // The server's line comes first: the trigger's error shows below the text that fired
             // it.
             return std::vector<std::string>{"Bob tells you hello",
                                             "Error in trigger 'tell': Error: no answer for Bob"};
         },
         "warning", kEngineTarget,
         [](const Context&) { return std::string("Error in trigger 'tell': Error: no answer for Bob"); }},
        {"an alias that does not compile", "", 0,
         [](Context&) {
             // The closing parenthesis is missing, so the script fails while the session loads and
             // nobody has to type "heal". Column 6 is the opening quote, right after the five
             // characters of "cast(".
             ASSERT_TRUE(tavrin_test::save_definitions(models::aliases::aliases_format(), "realm",
                                                       {{"heal", js_alias("^heal$", "cast('heal'")}}));
         },
         wait,
         [](const Context&) {
             return std::vector<std::string>{
                 "Alias 'heal' from aliases.json was not added",
                 "Failed to compile script: line 1, column 6: SyntaxError: missing ) after argument list"};
         },
         "warning", kRuntimeTarget,
         [](const Context&) {
             // One record holds what the pane shows as two lines, with the compiler's message as
             // the cause. It comes from the runtime's target, unlike the errors of running
             // scripts.
             return std::string(
                 "Error in runtime: Alias 'heal' from aliases.json was not added\n\nCaused by:\n    Failed to compile "
                 "script: line 1, column 6: SyntaxError: missing ) after argument list");
         }},
        {"a module that throws before the others", "", 0,
         [](Context& c) {
             // The throw is on the second line, and "throw " takes six characters, so the reported
             // column 7 is where "new" starts.
             write_file(c.home.data_folder() / "realm" / "modules" / "a.js",
                        "globalThis.a = 1;\nthrow new Error('boom');\n");
             write_file(c.home.data_folder() / "realm" / "modules" / "b.ts", "globalThis.b = 1;\n");
             write_file(c.home.data_folder() / "realm" / "modules" / "c.js", "globalThis.c = 1;\n");
         },
         wait,
         [](const Context& c) {
             // The pane names the skipped modules first and the error second; the log record has
             // them the other way round.
             return std::vector<std::string>{"Failed to evaluate modules; b.ts, c.js did not run",
                                             c.modules + "/a.js, line 2, column 7: Error: boom"};
         },
         "warning", kEngineTarget,
         [](const Context& c) {
             return "Failed to evaluate modules: " + c.modules +
                    "/a.js, line 2, column 7: Error: boom\nb.ts, c.js did not run";
         }},
        {"a module whose import throws", "", 0,
         [](Context& c) {
             // The file in lib is reached through the import alone. The error is placed in it,
             // while a.js, which imports it, is listed with b.js among the modules that did not
             // run.
             const auto modules = c.home.data_folder() / "realm" / "modules";
             write_file(modules / "a.js", "import './lib/x.js';\nglobalThis.a = 1;\n");
             write_file(modules / "lib" / "x.js", "throw new TypeError('bad lib');\n");
             write_file(modules / "b.js", "globalThis.b = 1;\n");
         },
         wait,
         [](const Context& c) {
             return std::vector<std::string>{"Failed to evaluate modules; a.js, b.js did not run",
                                             c.modules + "/lib/x.js, line 1, column 7: TypeError: bad lib"};
         },
         "warning", kEngineTarget,
         [](const Context& c) {
             return "Failed to evaluate modules: " + c.modules +
                    "/lib/x.js, line 1, column 7: TypeError: bad lib\na.js, b.js did not run";
         }},
    };
    // Each case gets a session id of its own, 100 to 107 for the eight rows.
    uint32_t id = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new home and server per case keep one row's scripts out of the next. Locals are
        // destroyed in reverse order, so the pane goes before the capture, the server and the
        // folder it uses.
        TempHome home;
        TestServer server;
        Context context{home, server, std::to_string(server.port()),
                        (home.data_folder() / "realm" / "modules").string()};
        ASSERT_TRUE(models::server::create_server(
            "realm", {c.host.empty() ? "127.0.0.1" : c.host, c.host.empty() ? server.port() : c.port}));
        ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", ""}));
        c.prepare(context);
        // Has to exist before the pane, or records from the session's start could be missed.
        LogCapture capture;
        TestPane pane(id++, "realm", "hero", std::nullopt,
                      js_runtime::ScriptLimits{.run_time = std::chrono::seconds(1), .heap_bytes = std::nullopt});
        c.act(pane, server);
        const std::vector<std::string> shown = c.shown(context);
        // The lines appear in order, so once the last is there the earlier ones can be checked
        // without waiting.
        ASSERT_TRUE(pane.wait_for_line(shown.back())) << ::testing::PrintToString(pane.lines());
        auto joined = [](const std::vector<std::string>& lines) {
            std::string text;
            for (const auto& line : lines) text += "\n" + line;
            return text + "\n";
        };
        // Newlines around the lines make the match need neighbouring lines: {"A", "B"} becomes
        // "\nA\nB\n". Dropping the first newline lets "A" follow other text on its row, as an echo
        // does when it joins a row still open.
        EXPECT_NE(joined(pane.lines()).find(joined(shown).substr(1)), std::string::npos)
            << ::testing::PrintToString(pane.lines());
        const std::string record = c.record(context);
        // Polls, because the record may be captured later than the line is shown.
        ASSERT_TRUE(pane.wait_until([&] { return logged(capture, c.level, c.target, record); }))
            << "wanted " << c.level << " " << c.target << ": " << record << "\n"
            << describe(capture);
    }
}

// A connect that nobody answers fails after the bound, not the system's minutes.
TEST(SessionFailures, AConnectNobodyAnswersTimesOut) {
    // The server is never started here, so the attempt stays pending until the connection's own
    // bound ends it.
    TestServer held{TestServer::HoldAttempts{}};
    LogCapture capture;
    asio::io_context io;
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    // The 300 ms bound keeps the test short and returns in the expected message.
    tavrin_core::session::connection::Connection connection(tx, io.get_executor(), std::chrono::milliseconds(300));
    connection.connect("127.0.0.1", held.port());
    std::vector<std::string> echoes;
    // Ends the loop if the echoes never come; the comparison below then fails instead of the test
    // hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (echoes.size() < 2 && std::chrono::steady_clock::now() < deadline) {
        // The connection's handlers run on this thread during this call, so each short run is
        // followed by emptying the queue.
        io.run_for(std::chrono::milliseconds(20));
        while (auto action = rx.try_recv())
            if (auto* echo = get_if<RuntimeAction::Echo>(*action)) echoes.push_back(*echo->text);
    }
    const std::string address = "127.0.0.1:" + std::to_string(held.port());
    // Compares the whole list, so an extra or missing echo fails too. The failure line leaves out
    // the address, which the log record includes.
    EXPECT_EQ(echoes, (std::vector<std::string>{"Connecting to " + address + "...",
                                                "Connection failed: timed out after 300 ms"}));
    EXPECT_TRUE(
        logged(capture, "warning", kConnectionTarget, "Connection to " + address + " failed: timed out after 300 ms"))
        << describe(capture);
}

}  // namespace
