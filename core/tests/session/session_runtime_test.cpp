// A whole session, headless: its own thread, a TCP server on 127.0.0.1, the
// VT decoder, sending, echo, the session log, reload and shutdown, driven by
// a test pane the way the window's pane drives it.

#include <gtest/gtest.h>

#include <pthread.h>
#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <future>
#include <regex>
#include <sstream>
#include <thread>
#include <unordered_map>

#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/triggers.h"
#include "core/src/session.h"
#include "core/src/session/registry.h"
#include "core/src/session/runtime/held_output.h"
#include "core/src/session/runtime/session_log.h"
#include "core/tests/session/test_pane.h"
#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"

namespace fs = std::filesystem;
using namespace tavrin_test;
using tavrin_core::session::runtime::join_runtime_threads;
using tavrin_test::CloudMapStandin;

namespace {

// A data folder with the server "realm" at the test server's port and the
// profile "hero".
class SessionTest : public ::testing::Test {
protected:
    void SetUp() override { make_server(""); }

    void make_server(const std::string& send_on_connect) {
        ASSERT_TRUE(models::server::create_server("realm", {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", send_on_connect}));
    }

    fs::path logs() const { return home.data_folder() / "realm" / "logs"; }
    std::vector<fs::path> log_files() const {
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(logs())) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        return files;
    }
    // Once the pane shows "Connected." and the server has its client.
    void connect(TestPane& pane) {
        ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
        ASSERT_TRUE(server.wait_for_client());
    }
    static bool has_line(const std::vector<std::string>& lines, const std::string& text) {
        return std::find(lines.begin(), lines.end(), text) != lines.end();
    }

    TempHome home;
    TestServer server;
};

// The logs of a session's runs in the order they were opened: by time stamp,
// and a later file of the same second has "-2", "-3", ... before ".log".
std::string logs_in_order(const fs::path& folder) {
    std::vector<std::pair<std::pair<std::string, int>, fs::path>> files;
    const std::regex name(R"((.*_\d\d-\d\d-\d\d)(?:-(\d+))?\.log)");
    for (const auto& entry : fs::directory_iterator(folder)) {
        std::smatch parts;
        std::string file = entry.path().filename().string();
        if (!std::regex_match(file, parts, name)) continue;
        files.push_back({{parts[1], parts[2].matched ? std::stoi(parts[2]) : 1}, entry.path()});
    }
    std::sort(files.begin(), files.end());
    std::string all;
    for (const auto& file : files) all += read_file(file.second);
    return all;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The lines after the first `from` and before the first `to` ({"?"} without both, in order).
std::vector<std::string> between(const std::vector<std::string>& lines, const std::string& from,
                                 const std::string& to) {
    auto begin = std::find(lines.begin(), lines.end(), from);
    auto end = std::find(lines.begin(), lines.end(), to);
    if (begin == lines.end() || end == lines.end() || end < begin) return {"?"};
    return std::vector<std::string>(begin + 1, end);
}

std::string port_text(const TestServer& server) {
    return std::to_string(server.port());
}

// The thread stacks this process maps: a read-write mapping of the default
// stack size right above its guard page.
size_t mapped_thread_stacks() {
    pthread_attr_t attr;
    size_t stack_size = 0;
    pthread_getattr_default_np(&attr);
    pthread_attr_getstacksize(&attr, &stack_size);
    pthread_attr_destroy(&attr);
    std::istringstream maps(read_file("/proc/self/maps"));
    size_t stacks = 0;
    uint64_t guard_end = 0;
    for (std::string line; std::getline(maps, line);) {
        uint64_t start = 0, end = 0;
        char perms[5] = {};
        if (std::sscanf(line.c_str(), "%lx-%lx %4s", &start, &end, perms) != 3) continue;
        if (std::string_view(perms) == "rw-p" && start == guard_end && end - start == stack_size) ++stacks;
        guard_end = std::string_view(perms) == "---p" ? end : 0;
    }
    return stacks;
}

}  // namespace

TEST_F(SessionTest, StartsConnectsDecodesSendsAndLogs) {
    {
        TestPane pane(1, "realm", "hero");
        connect(pane);
        auto batches = pane.batches();
        ASSERT_GE(batches.size(), 3u);
        EXPECT_EQ(batches[0], TestPane::Batch{"Loading session..."});
        EXPECT_EQ(batches[1], (TestPane::Batch{"Connecting to 127.0.0.1:" + port_text(server) + "...", "\n"}));
        EXPECT_EQ(batches[2], (TestPane::Batch{"Connected.", "\n"}));
        // "Loading session..." stays open, so the first echo joins it.
        EXPECT_EQ(pane.lines()[0], "Loading session...Connecting to 127.0.0.1:" + port_text(server) + "...");
        EXPECT_EQ(pane.events(), (std::vector<std::string>{"RuntimeReady", "Connected"}));

        // One write of a coloured line and a prompt: the line at once, the
        // prompt once the server's silence made it one.
        size_t before = pane.batches().size();
        server.write("\x1b[31mHi\r\nlogin: ");
        ASSERT_TRUE(pane.wait_until([&] { return pane.lines_unlocked().back() == "login: "; }));
        auto raw = pane.raw_batches();
        ASSERT_EQ(raw.size(), before + 2);
        EXPECT_EQ(pane.batches()[before], (TestPane::Batch{"Hi", "\n"}));
        EXPECT_EQ(pane.batches().back(), (TestPane::Batch{"login: "}));
        const auto& hi = std::get<BufferUpdate::Append>(raw[before]->at(0).value).line;
        ASSERT_FALSE(hi.spans().empty());
        EXPECT_EQ(hi.spans().back().style.fg,
                  (styled_line::Color{styled_line::Color::Ansi{styled_line::AnsiColor::Red, false}}));
        EXPECT_EQ(hi.spans().back().end_pos, 2u);
        EXPECT_EQ(hi.raw(), "\x1b[31mHi");

        // A typed line of two commands; the first continues the open prompt.
        pane.submit("bob;look");
        ASSERT_TRUE(server.wait_received("bob\r\nlook\r\n"));
        ASSERT_TRUE(pane.wait_for_line("look"));
        EXPECT_TRUE(has_line(pane.lines(), "login: bob"));

        // "=" sends the rest whole.
        pane.submit("=a;b");
        ASSERT_TRUE(server.wait_received("look\r\na;b\r\n"));
        ASSERT_TRUE(pane.wait_for_line("a;b"));
        EXPECT_EQ(server.received(), "bob\r\nlook\r\na;b\r\n");

        // The server goes away; sending afterwards warns.
        server.close_client();
        ASSERT_TRUE(pane.wait_for_line("Connection lost"));
        EXPECT_EQ(pane.events(), (std::vector<std::string>{"RuntimeReady", "Connected", "Disconnected"}));
        pane.submit("anyone?");
        ASSERT_TRUE(pane.wait_for_line("Send error: Socket no longer exists"));
        auto lines = pane.lines();
        EXPECT_EQ(lines[lines.size() - 2], "anyone?");
        auto warn = pane.raw_batches().back();
        const auto& warning = std::get<BufferUpdate::Append>(warn->at(2).value).line;
        EXPECT_EQ(warning.spans()[0].style.fg, styled_line::Color{styled_line::Color::Warn{}});
    }
    join_runtime_threads();

    auto files = log_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_TRUE(files[0].filename().string().starts_with("hero-"));
    std::string log = read_file(files[0]);
    EXPECT_NE(log.find("Hi\nlogin: bob\nlook\na;b\n"), std::string::npos) << log;
    EXPECT_FALSE(log.starts_with("Loading session"));
    EXPECT_TRUE(log.ends_with("anyone?\nSend error: Socket no longer exists\n")) << log;
}

TEST_F(SessionTest, TriggersAndAliasesFromTheServerFiles) {
    ASSERT_TRUE(
        tavrin_test::save_definitions(models::triggers::triggers_format(), "realm",
                                      {{"wave", tavrin_test::plain_trigger("^(\\w+) arrives\\.$", "wave $1")}}));
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"l", models::aliases::AliasDefinition{"^l$", "look;glance", {}, true, models::ScriptLang::Plaintext}}}));
    TestPane pane(2, "realm", "hero");
    connect(pane);
    server.write("Bob arrives.\r\n");
    ASSERT_TRUE(server.wait_received("wave Bob\r\n"));
    pane.submit("l;say hi");
    ASSERT_TRUE(server.wait_received("wave Bob\r\nlook\r\nglance\r\nsay hi\r\n"));
    // An unknown hotkey is an error of the runtime; the session goes on.
    pane.send(RuntimeAction::RunHotkey{HotkeyId{7}});
    ASSERT_TRUE(pane.wait_for_line("Error in runtime: Hotkey 7 not found"));
    pane.submit("still here");
    ASSERT_TRUE(server.wait_received("still here\r\n"));
}

TEST_F(SessionTest, ReloadKeepsTheConnectionAndStartsANewLog) {
    TestPane pane(3, "realm", "hero");
    connect(pane);
    pane.submit("one");
    ASSERT_TRUE(server.wait_received("one\r\n"));
    pane.reload();
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }));
    pane.submit("two");
    ASSERT_TRUE(server.wait_received("one\r\ntwo\r\n"));
    ASSERT_TRUE(pane.wait_for_line("two"));
    EXPECT_EQ(server.connections(), 1);
    auto events = pane.events();
    EXPECT_EQ(std::count(events.begin(), events.end(), "Connected"), 1);
    EXPECT_EQ(std::count(events.begin(), events.end(), "Disconnected"), 0);

    // Each run has its own file, even within one second.
    auto files = log_files();
    ASSERT_EQ(files.size(), 2u);
    std::string all = read_file(files[0]) + "|" + read_file(files[1]);
    EXPECT_NE(all.find("one\n"), std::string::npos);
    EXPECT_NE(all.find("two\n"), std::string::npos);
    EXPECT_EQ(all.find("one\n"), all.rfind("one\n"));
}

TEST_F(SessionTest, AFullEventChannelHoldsTheSessionAndLosesNothing) {
    TestPane pane(4, "realm", "hero");
    connect(pane);
    pane.pause();
    const int echoes = 1100;  // each its own batch: more than the channel holds
    for (int i = 0; i < echoes; ++i) pane.send(RuntimeAction::Echo{make_shared_string("echo " + std::to_string(i))});
    pane.submit("after");
    // The session fills the channel and then waits on it: "after" stays queued.
    ASSERT_TRUE(pane.wait_until([&] { return pane.stream_pending() == EVENT_CHANNEL_CAPACITY; }));
    EXPECT_EQ(server.received().find("after"), std::string::npos) << "the session went on past a full channel";
    pane.resume();
    ASSERT_TRUE(server.wait_received("after\r\n"));
    ASSERT_TRUE(pane.wait_for_line("after"));
    auto lines = pane.lines();
    auto first = std::find(lines.begin(), lines.end(), "echo 0");
    ASSERT_NE(first, lines.end());
    for (int i = 0; i < echoes; ++i) ASSERT_EQ(*(first + i), "echo " + std::to_string(i));
    EXPECT_EQ(*(first + echoes), "after");
}

TEST_F(SessionTest, JoinReturnsOnceEveryPaneHasGoneEvenBeforeReady) {
    {
        TestPane pane(5, "realm", "hero");
        connect(pane);
    }
    {
        // A pane dropped after its first event, before the session is ready.
        auto params = std::make_shared<SessionParams>();
        params->server_name = make_shared_string("realm");
        params->profile_name = make_shared_string("hero");
        params->caption = make_shared_string("");
        params->session_id = SessionId{6};
        auto stream = spawn(params);
        auto first = stream->next();
        ASSERT_TRUE(first);
        EXPECT_TRUE(holds<SessionEvent::UpdateBuffer>(first->event));
    }
    {
        // A stream dropped unread never starts a session.
        auto params = std::make_shared<SessionParams>();
        params->session_id = SessionId{7};
        auto stream = spawn(params);
    }
    auto joined = std::async(std::launch::async, [] { join_runtime_threads(); });
    ASSERT_EQ(joined.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    EXPECT_FALSE(registry::get_runtime(SessionId{5}));
    EXPECT_FALSE(registry::get_runtime(SessionId{6}));
    EXPECT_TRUE(registry::get_session_ids().empty());
}

TEST_F(SessionTest, AClosedSessionsThreadIsJoinedWithoutWaitingForExit) {
    auto open_and_close = [&](uint32_t id) {
        TestPane pane(id, "realm", "hero");
        connect(pane);
    };
    // The first session starts what the process keeps (the engine's workers).
    open_and_close(100);
    const size_t before = mapped_thread_stacks();
    for (uint32_t id = 101; id <= 120; ++id) open_and_close(id);
    // Left: the last session's thread, which no later one has joined, and a
    // joined thread's stack that the C library keeps for the next thread.
    EXPECT_LE(mapped_thread_stacks(), before + 2);
}

TEST_F(SessionTest, ShutdownLogsItsTeardownInOrder) {
    LogCapture capture;
    {
        TestPane pane(8, "realm", "hero");
        connect(pane);
    }
    join_runtime_threads();
    auto runtime_lines = capture.messages("tavrin_core::session::runtime");
    auto find = [&](const std::string& text) {
        return std::find(runtime_lines.begin(), runtime_lines.end(), text) - runtime_lines.begin();
    };
    EXPECT_LT(find("Session [8, realm - hero] Started"), find("Starting session event loop"));
    EXPECT_LT(find("Starting session event loop"), find("Session [8, realm - hero] Closing"));
    EXPECT_LT(find("Session [8, realm - hero] Closing"), find("Dropping inner"));
    EXPECT_LT(find("Dropping inner"), find("Unregistering session"));
    EXPECT_LT(find("Unregistering session"), find("Runtime thread shutting down"));
    EXPECT_LT(find("Runtime thread shutting down"), static_cast<long>(runtime_lines.size()));
    auto registry_lines = capture.messages("tavrin_core::session::registry");
    EXPECT_EQ(registry_lines, (std::vector<std::string>{"Registered session 8 in global registry",
                                                        "Unregistered session 8 from global registry"}));
}

TEST_F(SessionTest, TheTextSentOnConnectIsNeitherShownNorLogged) {
    ASSERT_TRUE(models::profile::update_profile("realm", "hero", {"The Hero", "hero;s3cret-pw"}));
    LogCapture capture;
    {
        TestPane pane(9, "realm", "hero");
        connect(pane);
        ASSERT_TRUE(server.wait_received("hero\r\ns3cret-pw\r\n"));
        pane.submit("look");
        ASSERT_TRUE(server.wait_received("s3cret-pw\r\nlook\r\n"));
        ASSERT_TRUE(pane.wait_for_line("look"));
        for (const auto& line : pane.lines()) EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
        EXPECT_FALSE(has_line(pane.lines(), "hero"));
    }
    join_runtime_threads();
    for (const auto& file : log_files()) EXPECT_EQ(read_file(file).find("s3cret"), std::string::npos);
    for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("s3cret"), std::string::npos);
}

TEST_F(SessionTest, WhatTheTextSentOnConnectCausesIsNeitherShownNorLogged) {
    // A login through a module's alias whose script sends, and through a plain
    // alias whose expansion runs a script alias that returns a command.
    ASSERT_TRUE(models::profile::update_profile("realm", "hero", {"The Hero", "connect hero s3cr3tPW\npw s3cr3tPW"}));
    write_file(home.data_folder() / "realm" / "modules" / "login.js",
               "createAlias('login', /^connect (\\w+) (\\S+)$/, (m) => { sendRaw('connect ' + m.$1 + ' ' + m.$2); "
               "});\n");
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"pw",
          models::aliases::AliasDefinition{"^pw (\\S+)$", "password $1", {}, true, models::ScriptLang::Plaintext}},
         {"password", models::aliases::AliasDefinition{
                          "^password (\\S+)$", "'passwd ' + matches.$1", {}, true, models::ScriptLang::JS}}}));
    LogCapture capture;
    {
        TestPane pane(10, "realm", "hero");
        connect(pane);
        ASSERT_TRUE(server.wait_received("connect hero s3cr3tPW\r\npasswd s3cr3tPW\r\n"));
        // What the player types afterwards is shown and named as before.
        pane.submit("connect bob open");
        ASSERT_TRUE(server.wait_received("passwd s3cr3tPW\r\nconnect bob open\r\n"));
        ASSERT_TRUE(pane.wait_for_line("connect bob open"));
        for (const auto& line : pane.lines()) EXPECT_EQ(line.find("s3cr3tPW"), std::string::npos) << line;
    }
    join_runtime_threads();
    ASSERT_EQ(log_files().size(), 1u);
    const std::string session_log = read_file(log_files()[0]);
    EXPECT_NE(session_log.find("connect bob open"), std::string::npos);
    EXPECT_EQ(session_log.find("s3cr3tPW"), std::string::npos);
    for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("s3cr3tPW"), std::string::npos);
    std::vector<std::string> runs;
    for (const auto& record : capture.records())
        if (record.message.starts_with("Script execution of "))
            runs.push_back(record.level + " " + record.message.substr(0, record.message.rfind(" took ") + 6));
    EXPECT_EQ(runs, (std::vector<std::string>{"info Script execution of alias 'login' took ",
                                              "info Script execution of alias 'password' took ",
                                              "info Script execution of alias 'login' took "}));
}

TEST_F(SessionTest, TheTextSentOnConnectStaysUnshownAcrossAReloadItCauses) {
    // The login's first command reloads the session (once): the rest of the
    // text waits for the next run's definitions and is still that text's doing.
    ASSERT_TRUE(models::profile::update_profile("realm", "hero", {"The Hero", "hero\ns3cr3tPW"}));
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"name", models::aliases::AliasDefinition{
                      "^hero$",
                      "if (!localStorage.getItem('reloaded')) { localStorage.setItem('reloaded', '1'); "
                      "currentSession.reload(); } 'name hero'",
                      {},
                      true,
                      models::ScriptLang::JS}}}));
    LogCapture capture;
    {
        TestPane pane(12, "realm", "hero");
        connect(pane);
        ASSERT_TRUE(server.wait_received("name hero\r\ns3cr3tPW\r\n"));
        // What is typed next shows as before (it may meet a reconnect: the
        // pane may see the rebuilt session ready before it saw the connect).
        pane.submit("look");
        ASSERT_TRUE(pane.wait_for_line("look"));
        for (const auto& line : pane.lines()) EXPECT_EQ(line.find("s3cr3tPW"), std::string::npos) << line;
    }
    join_runtime_threads();
    for (const auto& file : log_files()) EXPECT_EQ(read_file(file).find("s3cr3tPW"), std::string::npos);
    for (const auto& record : capture.records()) EXPECT_EQ(record.message.find("s3cr3tPW"), std::string::npos);
}

TEST_F(SessionTest, AMissingLogFolderIsMadeWhenTheLogOpens) {
    fs::remove_all(logs());
    {
        TestPane pane(23, "realm", "hero");
        connect(pane);
        pane.submit("look");
        ASSERT_TRUE(pane.wait_for_line("look"));
        for (const auto& line : pane.lines()) EXPECT_EQ(line.find("session log"), std::string::npos) << line;
    }
    join_runtime_threads();
    auto files = log_files();
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(read_file(files[0]).find("look\n"), std::string::npos);
}

TEST_F(SessionTest, ASessionWhoseLogCannotBeOpenedRunsWithoutOne) {
    fs::remove_all(logs());
    fs::create_directory_symlink("/proc", logs());  // a folder where no file can be made
    TestPane pane(10, "realm", "hero");
    connect(pane);
    pane.submit("look");
    ASSERT_TRUE(server.wait_received("look\r\n"));
    auto lines = pane.lines();
    auto warnings = std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Failed to open the session log: ") != std::string::npos;
    });
    EXPECT_EQ(warnings, 1) << ::testing::PrintToString(lines);
    EXPECT_TRUE(has_line(lines, "The session goes on without a log."));
}

TEST_F(SessionTest, AFailedLogWriteWarnsOnceAndTheSessionGoesOn) {
    TestPane pane(11, "realm", "hero");
    connect(pane);
    ASSERT_EQ(log_files().size(), 1u);

    // Files of this process may not grow past 64 bytes for a while.
    struct rlimit saved {};
    getrlimit(RLIMIT_FSIZE, &saved);
    auto old_handler = signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 64;
    setrlimit(RLIMIT_FSIZE, &small);
    pane.submit(std::string(100, 'x'));
    bool warned = pane.wait_for_line("Failed to write the session log: ");
    setrlimit(RLIMIT_FSIZE, &saved);
    signal(SIGXFSZ, old_handler);
    ASSERT_TRUE(warned);

    pane.submit("still here");
    ASSERT_TRUE(server.wait_received("still here\r\n"));
    ASSERT_TRUE(pane.wait_for_line("still here"));
    auto lines = pane.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.starts_with("Failed to write the session log: "); }),
              1);
    EXPECT_TRUE(has_line(lines, std::string(100, 'x')));
}

TEST(SessionLog, NeverReusesAnExistingFile) {
    TempHome home;
    fs::create_directories(home.home() / "logs");
    for (int attempt = 0; attempt < 5; ++attempt) {
        std::string stamp = runtime::local_time_stamp();
        write_file(home.home() / "logs" / ("hero-" + stamp + ".log"), "kept");
        auto log = runtime::SessionLog::create(home.home() / "logs", "hero");
        ASSERT_TRUE(log);
        if (runtime::local_time_stamp() != stamp) continue;  // the second turned over meanwhile
        EXPECT_EQ(log->path().filename(), "hero-" + stamp + "-2.log");
        EXPECT_EQ(read_file(home.home() / "logs" / ("hero-" + stamp + ".log")), "kept");
        return;
    }
    FAIL() << "the clock kept turning over";
}

TEST(SessionLog, NamesTheFileAfterTheLocalTime) {
    const char* old = std::getenv("TZ");
    setenv("TZ", "UTC", 1);
    std::string utc = runtime::local_time_stamp();
    setenv("TZ", "Asia/Kolkata", 1);  // UTC+05:30, no daylight saving
    std::string india = runtime::local_time_stamp();
    if (old)
        setenv("TZ", old, 1);
    else
        unsetenv("TZ");
    ASSERT_EQ(utc.size(), std::string("2025-07-26_14-51-13").size());
    EXPECT_EQ(utc[4], '-');
    EXPECT_EQ(utc[10], '_');
    EXPECT_NE(utc.substr(11, 5), india.substr(11, 5));  // minutes differ by 30
}

TEST_F(SessionTest, ScriptAliasesConsumeTheirCommandAndScriptsRunTheirResult) {
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"wave",
          models::aliases::AliasDefinition{"^hi (\\w+)$", "'wave ' + matches.$1", {}, true, models::ScriptLang::JS}},
         {"broken", models::aliases::AliasDefinition{"^oops$", "(", {}, true, models::ScriptLang::JS}}}));
    TestPane pane(12, "realm", "hero");
    connect(pane);
    // The alias that does not compile is refused, named, over the compiler's message.
    ASSERT_TRUE(pane.wait_for_line("Alias 'broken' from aliases.json was not added"));
    ASSERT_TRUE(pane.wait_for_line("Failed to compile script: "));
    pane.submit("hi bob;oops");
    ASSERT_TRUE(server.wait_received("wave bob\r\noops\r\n"));
    EXPECT_EQ(server.received().find("hi bob"), std::string::npos);
}

TEST_F(SessionTest, AnIdleSessionServesScriptTimersAndShowsTheirErrors) {
    write_file(home.data_folder() / "realm" / "modules" / "late.js",
               "setTimeout(() => { throw new Error('late boom'); }, 50);\n");
    LogCapture capture;
    TestPane pane(13, "realm", "hero");
    connect(pane);
    // Nothing else happens: only the timer wakes the session, and its error is
    // shown without waiting for server text.
    ASSERT_TRUE(pane.wait_for_line("late boom"));
    auto records = capture.messages("tavrin_core::session::runtime");
    EXPECT_TRUE(std::any_of(records.begin(), records.end(), [](const std::string& m) {
        return m.starts_with("Error in script engine event loop: ") && m.find("late boom") != std::string::npos;
    }));
    for (const auto& line : pane.lines()) EXPECT_EQ(line.find("Error in script engine event loop"), std::string::npos);
    pane.submit("still here");
    ASSERT_TRUE(server.wait_received("still here\r\n"));
}

TEST_F(SessionTest, HotkeysRunTheirActionsAndKeepTheirIdsOverAReload) {
    TestPane pane(14, "realm", "hero");
    connect(pane);
    auto hotkey = [](std::string key, std::string script, models::ScriptLang language) {
        models::hotkeys::HotkeyDefinition def;
        def.key = std::move(key);
        def.script = std::move(script);
        def.language = language;
        return RuntimeAction::AddHotkey{make_shared_string("k"), def};
    };
    pane.send(hotkey("F1", "north;east", models::ScriptLang::Plaintext));
    pane.send(hotkey("F2", "'south'", models::ScriptLang::JS));
    pane.send(hotkey("F3", "(", models::ScriptLang::JS));
    ASSERT_TRUE(pane.wait_until([&] {
        const auto& events = pane.events_unlocked();
        return std::count(events.begin(), events.end(), "RegisterHotkey 2") == 1;
    }));
    // A script that does not compile is a warning; the hotkey is still registered.
    EXPECT_TRUE(pane.wait_for_line("Error adding script: Failed to compile script: "));
    pane.send(RuntimeAction::RunHotkey{HotkeyId{0}});
    pane.send(RuntimeAction::RunHotkey{HotkeyId{1}});
    pane.send(RuntimeAction::RunHotkey{HotkeyId{2}});
    pane.submit("done");
    ASSERT_TRUE(server.wait_received("north\r\neast\r\nsouth\r\ndone\r\n"));

    // The rebuilt session gives new ids; one from before runs what its key
    // is bound to now (F1), or nothing (F2 is bound to nothing now).
    pane.reload();
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == 2; }));
    pane.send(hotkey("F1", "up", models::ScriptLang::Plaintext));
    ASSERT_TRUE(pane.wait_until([&] {
        const auto& events = pane.events_unlocked();
        return std::count(events.begin(), events.end(), "RegisterHotkey 3") == 1;
    }));
    pane.send(RuntimeAction::RunHotkey{HotkeyId{3}});
    pane.send(RuntimeAction::RunHotkey{HotkeyId{0}});
    pane.send(RuntimeAction::RunHotkey{HotkeyId{1}});
    pane.submit("end");
    ASSERT_TRUE(server.wait_received("done\r\nup\r\nup\r\nend\r\n"));
    EXPECT_EQ(server.received(), "north\r\neast\r\nsouth\r\ndone\r\nup\r\nup\r\nend\r\n");
}

// Commands typed while a trigger reloads the session wait for the rebuilt
// session's aliases: the server gets each expanded, once, in the order typed.
TEST_F(SessionTest, CommandsTypedWhileATriggerReloadsGoOutThroughTheAliasesInOrder) {
    std::unordered_map<std::string, models::aliases::AliasDefinition> aliases;
    for (int i = 0; i < 2'000; ++i)
        aliases.emplace(fmt::format("a{}", i),
                        models::aliases::AliasDefinition{
                            fmt::format("^unused{}$", i), "never", {}, true, models::ScriptLang::Plaintext});
    aliases.emplace(
        "c", models::aliases::AliasDefinition{"^c(\\d+)$", "expanded $1", {}, true, models::ScriptLang::Plaintext});
    ASSERT_TRUE(tavrin_test::save_definitions(models::aliases::aliases_format(), "realm", aliases));
    models::triggers::TriggerDefinition reload;
    reload.patterns = std::vector<std::string>{"^RELOAD$"};
    reload.script = "currentSession.reload()";
    reload.language = models::ScriptLang::JS;
    ASSERT_TRUE(tavrin_test::save_definitions(models::triggers::triggers_format(), "realm", {{"reload", reload}}));
    // Each rebuild takes a while, so commands pile up while it runs.
    write_file(home.data_folder() / "realm" / "modules" / "slow.js",
               "const until = Date.now() + 30; while (Date.now() < until) {}\n");

    TestPane pane(22, "realm", "hero");
    connect(pane);
    std::atomic<bool> typing = true;
    std::atomic<int> typed = 0;
    std::thread player([&] {
        while (typing) {
            pane.submit(fmt::format("c{}", typed++));
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    });
    for (int reloads = 1; reloads <= 3; ++reloads) {
        server.write("RELOAD\r\n");
        ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() == reloads + 1; }));
    }
    typing = false;
    player.join();

    std::string expected;
    for (int i = 0; i < typed; ++i) expected += fmt::format("expanded {}\r\n", i);
    ASSERT_TRUE(server.wait_received(fmt::format("expanded {}\r\n", typed - 1), std::chrono::seconds(30)));
    EXPECT_EQ(server.received(), expected);
}

TEST_F(SessionTest, ConnectionFailuresAndReconnects) {
    ASSERT_TRUE(models::server::update_server("realm", {"127.0.0.1", 1}));  // nobody listens there
    TestPane pane(15, "realm", "hero");
    ASSERT_TRUE(pane.wait_for_line("Connection failed"));
    EXPECT_EQ(pane.lines().at(0), "Loading session...Connecting to 127.0.0.1:1...");

    // A second connect replaces the first: the old one is lost, the new one up.
    pane.send(RuntimeAction::Connect{make_shared_string("127.0.0.1"), server.port(), std::nullopt});
    connect(pane);
    TestServer other;
    pane.send(RuntimeAction::Connect{make_shared_string("127.0.0.1"), other.port(), std::nullopt});
    ASSERT_TRUE(other.wait_for_client());
    ASSERT_TRUE(pane.wait_for_line("Connection lost"));
    ASSERT_TRUE(pane.wait_until([&] {
        const auto& events = pane.events_unlocked();
        return std::count(events.begin(), events.end(), "Connected") == 2;
    }));
    pane.submit("here");
    ASSERT_TRUE(other.wait_received("here\r\n"));
    EXPECT_EQ(server.received().find("here"), std::string::npos);
    // The old connection's end is reported before the new one's start, so a
    // pane that tracks the last event shows the session connected.
    EXPECT_EQ(pane.events(), (std::vector<std::string>{"RuntimeReady", "Connected", "Disconnected", "Connected"}));
    EXPECT_TRUE(pane.connected());
}

TEST_F(SessionTest, AConnectWhileAnAttemptIsPendingCancelsIt) {
    TestServer held{TestServer::HoldAttempts{}};
    ASSERT_TRUE(models::server::update_server("realm", {"127.0.0.1", held.port()}));
    ASSERT_TRUE(models::profile::update_profile("realm", "hero", {"The Hero", "hero;pw"}));
    auto count = [](const std::vector<std::string>& lines, const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    const std::string connecting = "Connecting to 127.0.0.1:" + std::to_string(held.port()) + "...";
    // Waits until the attempts pending at the held server are those `expected` accepts.
    auto wait_for_attempts = [&](auto expected) {
        for (int i = 0; i < 1000; ++i, std::this_thread::sleep_for(std::chrono::milliseconds(10)))
            if (auto ports = held.pending_attempts(); expected(ports)) return ports;
        return std::vector<uint16_t>{};
    };
    TestPane pane(24, "realm", "hero");  // its connect waits on the held server
    auto first = wait_for_attempts([](const auto& ports) { return ports.size() == 1; });
    ASSERT_EQ(first.size(), 1u);
    pane.send(RuntimeAction::Connect{make_shared_string("127.0.0.1"), held.port(), make_shared_string("hero;pw")});
    // The first attempt's socket is closed, and the second attempt waits alone.
    auto second = wait_for_attempts([&](const auto& ports) { return ports.size() == 1 && ports != first; });
    ASSERT_EQ(second.size(), 1u) << "still pending: " << ::testing::PrintToString(held.pending_attempts());
    ASSERT_TRUE(pane.wait_until([&] { return count(pane.lines_unlocked(), connecting) == 2; }));

    held.start();
    ASSERT_TRUE(pane.wait_until([&] { return pane.connected_unlocked(); }));
    ASSERT_TRUE(held.wait_received("hero\r\npw\r\n"));
    pane.submit("look");
    ASSERT_TRUE(held.wait_received("pw\r\nlook\r\n"));
    ASSERT_TRUE(pane.wait_for_line("look"));
    EXPECT_EQ(held.received(), "hero\r\npw\r\nlook\r\n");
    EXPECT_EQ(held.connections(), 1);
    EXPECT_EQ(pane.events(), (std::vector<std::string>{"RuntimeReady", "Connected"}));
    auto lines = pane.lines();
    EXPECT_EQ(count(lines, "Connected."), 1) << ::testing::PrintToString(lines);
    EXPECT_EQ(count(lines, "Send error"), 0);
    EXPECT_EQ(count(lines, "Connection lost"), 0);
}

TEST_F(SessionTest, MapsLoadBeforeTheSessionIsReady) {
    using tavrin_map::backends::cloud::CloudMapper;
    CloudMapStandin standin;
    std::string id = standin.add_area("Town");
    {
        TestPane pane(16, "realm", "hero",
                      tavrin_map::mapper::Mapper(std::make_shared<CloudMapper>(standin.base_url(), "key")));
        connect(pane);
        auto lines = pane.lines();
        EXPECT_EQ(lines.at(0), "Loading session...Loading maps...");
        EXPECT_EQ(lines.at(1), "Loaded map area: Town (" + id + ")");
    }
    standin.fail(tavrin_test::fail_status(500, "down"));
    TestPane pane(17, "realm", "hero",
                  tavrin_map::mapper::Mapper(std::make_shared<CloudMapper>(standin.base_url(), "key")));
    connect(pane);
    auto lines = pane.lines();
    EXPECT_EQ(lines.at(0), "Loading session...Loading maps...");
    EXPECT_TRUE(lines.at(1).starts_with("Failed to load all maps: ")) << lines.at(1);
    for (const auto& line : lines) EXPECT_FALSE(line.starts_with("Loaded map area: "));
}

TEST_F(SessionTest, AnIdleSessionSleepsUntilThereIsWork) {
    // An alias that arms a timer: the engine has something pending, but
    // nothing due until the timer fires.
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"later", models::aliases::AliasDefinition{
                       "^later$", "setTimeout(() => echo('timer done'), 300);", {}, true, models::ScriptLang::JS}}}));
    TestPane pane(18, "realm", "hero");
    connect(pane);
    LogCapture capture;
    pane.submit("later");
    ASSERT_TRUE(pane.wait_for_line("timer done"));
    auto woke = [&] {
        auto records = capture.messages("tavrin_core::session::runtime");
        return std::count_if(records.begin(), records.end(),
                             [](const std::string& m) { return m.starts_with("Session loop woke"); });
    };
    // Ticking every 100 microseconds would have woken it thousands of times
    // while the timer was pending.
    EXPECT_LT(woke(), 10);
    EXPECT_GE(woke(), 1);  // the timer itself
}

// A session is in the registry exactly while its thread runs: sessions
// started and closed at once leave nothing that scripts could still see.
TEST_F(SessionTest, SessionsStartedAndClosedAtOnceLeaveNothingInTheRegistry) {
    std::vector<std::unique_ptr<SessionStream>> streams;
    for (uint32_t id = 1000; id < 1100; ++id) {
        auto params = std::make_shared<SessionParams>();
        params->server_name = make_shared_string("realm");
        params->profile_name = make_shared_string("hero");
        params->session_id = SessionId{id};
        streams.push_back(spawn(std::move(params)));
    }
    for (auto& stream : streams) (void)stream->try_next();  // starts it
    for (auto& stream : streams) stream->stop();
    // A stream ends once every sender of its events is gone, the registry
    // entry's among them.
    auto ended = std::async(std::launch::async, [&] {
        for (auto& stream : streams)
            while (stream->next()) {}
        join_runtime_threads();
    });
    ASSERT_EQ(ended.wait_for(std::chrono::seconds(120)), std::future_status::ready);
    EXPECT_TRUE(registry::get_session_ids().empty());

    // What a script of a later session sees: itself alone.
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"who",
          models::aliases::AliasDefinition{
              "^who$", "send('ids ' + sessions.map((s) => s.id).join(','))", {}, true, models::ScriptLang::JS}}}));
    TestPane pane(1100, "realm", "hero");
    connect(pane);
    pane.submit("who");
    ASSERT_TRUE(server.wait_received("\r\n"));
    EXPECT_EQ(server.received(), "ids 1100\r\n");
}

TEST_F(SessionTest, AScriptThatReloadsForEverLetsTheConnectAndTheShutdownThrough) {
    write_file(home.data_folder() / "realm" / "modules" / "again.js",
               "setTimeout(() => currentSession.reload(), 0);\n");
    {
        TestPane pane(19, "realm", "hero");
        connect(pane);  // the pane's Connect gets its turn between the reloads
    }                   // the pane goes: its Shutdown overtakes the reloads
    auto joined = std::async(std::launch::async, [] { join_runtime_threads(); });
    EXPECT_EQ(joined.wait_for(std::chrono::seconds(20)), std::future_status::ready);
}

TEST_F(SessionTest, CommandsLeaveInTheOrderScriptsSentThem) {
    write_file(home.data_folder() / "realm" / "modules" / "order.js",
               "createTrigger('a', '^Line (\\\\d+)', (m) => send('A' + m.$1));\n"
               "createTrigger('b', '^Line (\\\\d+)', (m) => { send('B' + m.$1); send('C' + m.$1 + ';D' + m.$1); });\n"
               "createAlias('two', '^two$', () => { send('one;inner'); send('last'); });\n"
               "createAlias('inner', '^inner$', 'deep1;deep2');\n"
               "createAlias('whole', '^whole$', () => { send('=p;q'); send('ALIASED;r'); });\n"
               "createAlias('aliased', '^ALIASED$', 'EXPANDED');\n");
    TestPane pane(20, "realm", "hero");
    connect(pane);
    // Two triggers on one line: their sends in firing order, after the line.
    server.write("Line 7\r\n");
    ASSERT_TRUE(server.wait_received("D7\r\n"));
    EXPECT_EQ(server.received(), "A7\r\nB7\r\nC7\r\nD7\r\n");
    ASSERT_TRUE(pane.wait_for_line("D7"));
    auto lines = pane.lines();
    EXPECT_LT(std::find(lines.begin(), lines.end(), "Line 7"), std::find(lines.begin(), lines.end(), "A7"));

    // A typed line whose alias sends twice, the first text holding an alias:
    // each command with all it causes before the next.
    pane.submit("two;after");
    ASSERT_TRUE(server.wait_received("after\r\n"));
    EXPECT_EQ(server.received(), "A7\r\nB7\r\nC7\r\nD7\r\none\r\ndeep1\r\ndeep2\r\nlast\r\nafter\r\n");

    // A "=" send is one command too: it leaves before the script's next send.
    std::string before = server.received();
    pane.submit("whole");
    ASSERT_TRUE(server.wait_until_received_size(before.size() + std::string("p;q\r\nEXPANDED\r\nr\r\n").size()));
    EXPECT_EQ(server.received(), before + "p;q\r\nEXPANDED\r\nr\r\n");
}

TEST_F(SessionTest, AReloadLoopLosesNoServerLineAndNoTypedCommand) {
    // The loop starts once connected ("loop"), and goes on through every reload.
    write_file(
        home.data_folder() / "realm" / "modules" / "again.js",
        "if (localStorage.getItem('loop')) setTimeout(() => currentSession.reload(), 0);\n"
        "createAlias('loop', '^loop$', () => { localStorage.setItem('loop', '1'); currentSession.reload(); });\n");
    TestPane pane(21, "realm", "hero");
    connect(pane);
    pane.submit("loop");
    ASSERT_TRUE(pane.wait_until([&] { return pane.ready_count_unlocked() >= 5; }));
    const int count = 2;
    std::string lines_sent, commands;
    for (int i = 0; i < count; ++i) {
        lines_sent += "line " + std::to_string(i) + "\r\n";
        commands += (i ? ";cmd " : "cmd ") + std::to_string(i) + ";more " + std::to_string(i);
    }
    server.write(lines_sent);
    pane.submit(commands);
    ASSERT_TRUE(server.wait_received("more " + std::to_string(count - 1) + "\r\n", std::chrono::seconds(20)))
        << server.received() << ::testing::PrintToString(pane.lines());
    ASSERT_TRUE(pane.wait_until([&] { return has_line(pane.lines_unlocked(), "line " + std::to_string(count - 1)); },
                                std::chrono::seconds(60)));
    auto lines = pane.lines();
    std::string expected;
    for (int i = 0; i < count; ++i) {
        EXPECT_TRUE(has_line(lines, "line " + std::to_string(i))) << i;
        expected += "cmd " + std::to_string(i) + "\r\nmore " + std::to_string(i) + "\r\n";
    }
    EXPECT_EQ(server.received(), expected);
}

TEST_F(SessionTest, ALineSplitAcrossReadsReachesTheLineTriggersWhole) {
    write_file(home.data_folder() / "realm" / "modules" / "whole.js",
               "createTrigger('number', '^Line (\\\\d+): ', (m) => send('number ' + m.$1));\n"
               "createTrigger('fox', '^(.*)jumps over', (m) => send('saw ' + m.$1));\n"
               "createTrigger('cafe', { rawPatterns: ['^Line 8: caf\\u00e9 au lait$'] }, () => send('raw whole'));\n"
               "createTrigger('secret', '^Line 9: secret$', () => line.gag());\n"
               "createTrigger('paint', '^Line 10: painted red$', () => line.replace('painted red', 'PAINTED'));\n");
    TestPane pane(22, "realm", "hero");
    connect(pane);
    // Each line in two writes, 10 ms apart (well within the line-end wait).
    auto split = [&](const std::string& piece, const std::string& rest) {
        server.write(piece);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.write(rest);
    };
    split("Line 7: quick bro", "wn fox jumps over...\r\n");
    split("Line 8: caf\xc3", "\xa9 au lait\r\n");
    split("Line 9: sec", "ret\r\n");
    split("Line 10: paint", "ed red\r\n");
    server.write("Line 11: done\r\n");
    ASSERT_TRUE(server.wait_received("number 11\r\n"));
    EXPECT_EQ(server.received(),
              "number 7\r\nsaw Line 7: quick brown fox \r\nraw whole\r\nnumber 8\r\nnumber 9\r\nnumber 10\r\n"
              "number 11\r\n");
    ASSERT_TRUE(pane.wait_until([&] { return has_line(pane.lines_unlocked(), "Line 11: done"); }));
    auto shown = pane.shown_lines();
    auto from = std::find(shown.begin(), shown.end(), "Line 7: quick brown fox jumps over...");
    ASSERT_NE(from, shown.end()) << ::testing::PrintToString(shown);
    EXPECT_EQ(
        std::vector<std::string>(from, shown.end()),
        (std::vector<std::string>{"Line 7: quick brown fox jumps over...", "number 7", "saw Line 7: quick brown fox ",
                                  "Line 8: caf\xc3\xa9 au lait", "raw whole", "number 8", "number 9",
                                  "Line 10: PAINTED", "number 10", "Line 11: done", "number 11"}));
}

// A row open longer than the line-end wait since its first byte (a long line
// still streaming) shows as it comes; its line end puts the whole row, as its
// triggers left it, in place of the pieces, in the pane and in the log.
TEST_F(SessionTest, AStreamingLineShowsAsItComesAndEndsAsItsTriggersLeftIt) {
    write_file(home.data_folder() / "realm" / "modules" / "split.js",
               "createTrigger('mid', '^REMP-mid', () => line.replace('mid', 'MID'));\n"
               "createTrigger('numbers', '^L\\\\d+$', () => line.gag());\n"
               "createTrigger('mark', '^PRM', () => line.insert('[P]', 0), { prompt: true });\n");
    struct Case {
        std::string first;  // the first piece; 20 more follow, 10 ms apart
        std::string more;
        std::vector<std::string> lines;
    };
    auto repeated = [](const std::string& text) {
        std::string all;
        for (int i = 0; i < 20; ++i) all += text;
        return all;
    };
    const std::vector<Case> cases = {
        {"L1", "23", {}},
        {"REMP-mid", "-x", {"REMP-MID" + repeated("-x")}},
        {"PRM", "-x", {"[P]PRM" + repeated("-x")}},
        {"plain", "-x", {"plain" + repeated("-x")}},
    };
    {
        TestPane pane(23, "realm", "hero");
        connect(pane);
        server.write("mark-0\r\n");
        ASSERT_TRUE(pane.wait_for_line("mark-0"));
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            server.write(c.first);
            for (int piece = 0; piece < 20; ++piece) {
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
                server.write(c.more);
            }
            const std::string before = "mark-" + std::to_string(i), after = "mark-" + std::to_string(i + 1);
            server.write("\r\n" + after + "\r\n");
            ASSERT_TRUE(pane.wait_for_line(after));
            EXPECT_EQ(between(pane.shown_lines(), before, after), c.lines) << i;
            EXPECT_EQ(between(pane.lines(), before, after), c.lines) << i;
            // Its first piece was shown as it came.
            bool streamed = false;
            for (const auto& batch : pane.batches())
                streamed = streamed || std::find(batch.begin(), batch.end(), c.first) != batch.end();
            EXPECT_TRUE(streamed) << i;
        }
    }
    join_runtime_threads();
    auto files = log_files();
    ASSERT_EQ(files.size(), 1u);
    auto logged = split_lines(read_file(files[0]));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(between(logged, "mark-" + std::to_string(i), "mark-" + std::to_string(i + 1)), cases[i].lines) << i;
}

// What the decoder holds when the server closes is shown before "Connection lost".
TEST_F(SessionTest, WhatIsHeldAtACloseIsShownBeforeTheConnectionIsLost) {
    TestPane pane(24, "realm", "hero");
    connect(pane);
    const struct {
        std::string held;
        std::string shown;
    } cases[] = {
        {"\x1b]HELD-AT-CLOSE", "HELD-AT-CLOSE"},
        {"\xff\xfa\x18HELD-IN-SB", "HELD-IN-SB"},
        {"caf\xc3", "caf\xef\xbf\xbd"},
        {"\x1b]OSC caf\xc3", "OSC caf\xef\xbf\xbd"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        if (i > 0) {
            pane.send(RuntimeAction::Connect{make_shared_string("127.0.0.1"), server.port(), std::nullopt});
            connect(pane);
        }
        const std::string before = "CLOSE-BEFORE-" + std::to_string(i);
        server.write(before + "\r\n" + cases[i].held);
        ASSERT_TRUE(pane.wait_for_line(before));
        server.close_client();
        const size_t lost = i + 1;
        ASSERT_TRUE(pane.wait_until([&] {
            const auto& lines = pane.lines_unlocked();
            return std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
                       return l.find("Connection lost") != std::string::npos;
                   }) == static_cast<long>(lost);
        }));
        auto lines = pane.lines();
        auto at = std::find(lines.begin(), lines.end(), before);
        ASSERT_NE(at, lines.end());
        ASSERT_NE(at + 1, lines.end());
        // The held text is the server's last row; the notice starts a row of its own.
        ASSERT_NE(at + 2, lines.end());
        EXPECT_EQ(at[1], cases[i].shown) << i;
        EXPECT_EQ(at[2], "Connection lost") << i;
    }
}

// A line end first on a new connection ends no prompt the last one left.
TEST_F(SessionTest, ALineEndOnANewConnectionEndsNoPromptOfTheLast) {
    write_file(home.data_folder() / "realm" / "modules" / "ended.js",
               "createTrigger('ended', /^P> $/, () => sendRaw('ended'));\n");
    TestPane pane(27, "realm", "hero");
    connect(pane);
    server.write("P> ");
    ASSERT_TRUE(pane.wait_for_line("P> "));
    server.close_client();
    ASSERT_TRUE(pane.wait_for_line("Connection lost"));
    pane.send(RuntimeAction::Connect{make_shared_string("127.0.0.1"), server.port(), std::nullopt});
    connect(pane);
    const size_t before = server.received().size();
    server.write("\r\nfirst\r\n");
    ASSERT_TRUE(pane.wait_for_line("first"));
    pane.submit("bye");
    ASSERT_TRUE(pane.wait_until([&] { return server.received().ends_with("bye\r\n"); }));
    EXPECT_EQ(server.received().substr(before), "bye\r\n");
}

// What the session adds itself (a command's echo, a script's echo, a notice)
// never lands inside a server row still arriving: it shows after the row's
// decision, which the server sends here only once the session has acted.
constexpr std::chrono::milliseconds kSlowLineEnd{2000};

TEST_F(SessionTest, TheSessionsOwnTextWaitsForTheEndOfARowStillArriving) {
    write_file(home.data_folder() / "realm" / "modules" / "order.js",
               "echo('module up');\n"
               "sendRaw('up');\n"
               "createTrigger('numbers', '^L\\\\d+$', () => line.gag());\n"
               "createTrigger('jgag', '^JGAG-a-mid-b$', () => line.gag());\n"
               "createTrigger('tell', '^Bob tells you: hi$', () => line.replace('hi', 'HI'));\n");
    struct Case {
        std::string piece;  // written with the line before it, so taken with it
        enum { Type, Reload } then = Type;
        std::string typed;
        // The rest is sent once the server received `cue`.
        std::string cue;
        std::string rest;
        std::vector<std::string> lines;
    };
    const std::vector<Case> cases = {
        {"L13", Case::Type, "pa_1", "pa_1\r\n", "817\r\n", {"pa_1"}},
        {"JGAG-a", Case::Reload, "", "up\r\n", "-mid-b\r\n", {"module up", "up"}},
        {"Bob tel", Case::Type, "kill orc", "kill orc\r\n", "ls you: hi\r\n", {"Bob tells you: HI", "kill orc"}},
    };
    {
        // A wait far above the test's own delays, so that no row here is a
        // prompt: the verdicts do not hang on the machine's speed.
        TestPane pane(25, "realm", "hero", std::nullopt, std::nullopt, kSlowLineEnd);
        connect(pane);
        for (size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            const std::string before = "mark-" + std::to_string(i), after = "done-" + std::to_string(i);
            server.write(before + "\r\n" + c.piece);
            ASSERT_TRUE(pane.wait_for_line(before)) << i;
            if (c.then == Case::Type) pane.submit(c.typed);
            if (c.then == Case::Reload) pane.reload();
            ASSERT_TRUE(server.wait_received(c.cue)) << i;
            server.write(c.rest);
            server.write(after + "\r\n");
            ASSERT_TRUE(pane.wait_for_line(after)) << i;
            EXPECT_EQ(between(pane.shown_lines(), before, after), c.lines) << i;
            EXPECT_EQ(between(pane.lines(), before, after), c.lines) << i;
        }
    }
    join_runtime_threads();
    auto logged = split_lines(logs_in_order(logs()));
    for (size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(between(logged, "mark-" + std::to_string(i), "done-" + std::to_string(i)), cases[i].lines) << i;
}

// Commands typed every few milliseconds into a flood of gagged lines, which
// the reads cut anywhere: no piece of a gagged line shows, and each command's
// echo is a line of its own.
TEST_F(SessionTest, TypingIntoAGaggedFloodLeaksNothing) {
    write_file(home.data_folder() / "realm" / "modules" / "gag.js",
               "createTrigger('numbers', '^L\\\\d+$', () => line.gag());\n");
    int typed = 0;
    // After "flood-begin": the echoes in order, and "flood-end" among them.
    auto expect_only_echoes = [&](const std::vector<std::string>& lines, const std::string& what) {
        std::vector<std::string> after, echoes;
        auto begin = std::find(lines.begin(), lines.end(), "flood-begin");
        ASSERT_NE(begin, lines.end()) << what;
        for (auto line = begin + 1; line != lines.end(); ++line)
            if (*line != "flood-end") after.push_back(*line);
        for (int i = 0; i < typed; ++i) echoes.push_back("pa_" + std::to_string(i));
        EXPECT_EQ(after, echoes) << what;
    };
    {
        TestPane pane(26, "realm", "hero", std::nullopt, std::nullopt, kSlowLineEnd);
        connect(pane);
        server.write("flood-begin\r\n");
        ASSERT_TRUE(pane.wait_for_line("flood-begin"));
        std::atomic<bool> flooding = true;
        std::thread flood([&] {
            // Written in slices that end inside lines, at a pace the session
            // keeps up with, so that it often waits for a line's rest.
            std::string lines;
            for (int i = 0; i < 200000; ++i) lines.append("L").append(std::to_string(i)).append("\r\n");
            for (size_t at = 0; at < lines.size(); at += 4001) {
                server.write(lines.substr(at, 4001));
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            server.write("flood-end\r\n");
            flooding = false;
        });
        while (flooding) {
            pane.submit("pa_" + std::to_string(typed++));
            std::this_thread::sleep_for(std::chrono::milliseconds(3));
        }
        flood.join();
        ASSERT_TRUE(pane.wait_for_line("flood-end", std::chrono::seconds(60)));
        ASSERT_TRUE(server.wait_received("pa_" + std::to_string(typed - 1) + "\r\n"));
        ASSERT_TRUE(pane.wait_for_line("pa_" + std::to_string(typed - 1)));
        expect_only_echoes(pane.lines(), "pane");
        expect_only_echoes(pane.shown_lines(), "shown");
    }
    join_runtime_threads();
    expect_only_echoes(split_lines(logs_in_order(logs())), "log");
}

// Each server row is seen by the triggers once, whole, once decided: its line
// end makes it a line, the server's silence for the line-end wait a prompt.
// Each row is a session of its own (a server folder of its own, so a log of
// its own) against the same server. Steps: "> " the server writes; "~N" the
// server pauses N ms (well clear of the wait, on the side the row means); "< "
// wait until the server received it; "= " wait until the pane's last line is
// it; "$ " the player types it.
TEST_F(SessionTest, EachServerRowIsSeenOnceWholeOnceDecided) {
    using models::triggers::TriggerDefinition;
    const auto plain = tavrin_test::plain_trigger;
    using Triggers = std::unordered_map<std::string, TriggerDefinition>;
    using Steps = std::vector<std::string>;
    const Triggers login_file = {{"login", plain("^Login: $", "hero", true)},
                                 {"pass", plain("^Password: $", "mypassword", true)}};
    // One trigger for both prompts.
    const std::string login_module =
        "createTrigger('auth', /^(Login|Password): $/, (m) => send(m.$1 === 'Login' ? 'hero' : 'mypassword'),"
        " { prompt: true });\n";
    const std::string quaff_module =
        "createTrigger('hp', /^HP (\\d+)> $/, (m) => { if (Number(m.$1) < 50) send('quaff heal'); },"
        " { prompt: true });\n";
    const std::string tell_module =
        "createTrigger('tell', /^(\\w+) tells you: (.*)$/, (m) => send('reply ' + m.$2));\n";
    const std::string gagged_prompt_module =
        "createTrigger('hp', /^HP \\d+> $/, () => line.gag(), { prompt: true });\n"
        "createTrigger('tick', /tick (\\d+)$/, (m) => sendRaw('saw tick ' + m.$1));\n" +
        tell_module;
    const std::string buffer_module =
        "createTrigger('bufo', /^BUFO> $/, () => { const n = line.number;"
        " setTimeout(() => { buffer.insert(n, '<X>', 0); sendRaw('edited'); }, 0); }, { prompt: true });\n";
    const std::string gag_module = "createTrigger('numbers', '^L\\\\d+$', () => line.gag());\n";
    const std::string pw_module =
        "createTrigger('pw', /^Password: $/, () => { send('mypassword'); }, { prompt: true });\n";

    struct Row {
        std::string name;
        Triggers triggers;
        std::string module;
        Steps steps;
        std::string wire;
        std::vector<std::string> shown;
    };
    std::vector<Row> rows;

    // A login: the prompt cut every way, by each kind of trigger; the server
    // ends the row itself and goes on at once.
    const std::string motd(65533, 'm');  // "Login: " then begins at a read's end
    auto byte_by_byte = [](const std::string& pause) {
        Steps steps;
        for (char c : std::string("Login: ")) {
            if (!steps.empty() && !pause.empty()) steps.push_back(pause);
            steps.push_back(std::string("> ") + c);
        }
        return steps;
    };
    const std::vector<std::pair<std::string, Steps>> cuts = {
        {"whole", {"> Login: "}},
        {"cut 5 ms apart", {"> Log", "~5", "> in: "}},
        {"cut 20 ms apart", {"> Log", "~20", "> in: "}},
        {"byte by byte", byte_by_byte("")},
        {"byte by byte, 5 ms apart", byte_by_byte("~5")},
        {"behind a long message of the day", {"> " + motd + "\r\nLogin: "}},
    };
    for (const auto& [cut, steps] : cuts) {
        for (bool file : {true, false}) {
            Steps all = steps;
            all.insert(all.end(), {"< hero\r\n", "> \r\nPassword: ", "< mypassword\r\n", "> \r\nWelcome!\r\n"});
            std::vector<std::string> shown = {"Login: hero", "", "Password: mypassword", "", "Welcome!"};
            if (cut.starts_with("behind")) shown.insert(shown.begin(), motd);
            rows.push_back({"login " + cut + (file ? ", triggers.json" : ", module"), file ? login_file : Triggers{},
                            file ? "" : login_module, all, "hero\r\nmypassword\r\n", shown});
        }
    }
    // The server replies some time after each answer, ending the row itself
    // (triggers.json) or continuing on it (one module trigger for both prompts).
    for (int delay : {0, 30, 70, 150, 300}) {
        const std::string pause = "~" + std::to_string(delay);
        rows.push_back({"login, reply after " + pause + ", row ended",
                        login_file,
                        "",
                        Steps{"> Login: ", "< hero\r\n", pause, "> \r\nPassword: ", "< mypassword\r\n", pause,
                              "> \r\nWelcome!\r\n"},
                        "hero\r\nmypassword\r\n",
                        {"Login: hero", "", "Password: mypassword", "", "Welcome!"}});
        rows.push_back(
            {"login, reply after " + pause + ", row continued",
             {},
             login_module,
             Steps{"> Login: ", "< hero\r\n", pause, "> Password: ", "< mypassword\r\n", pause, "> Welcome!\r\n"},
             "hero\r\nmypassword\r\n",
             {"Login: hero", "Password: mypassword", "Welcome!"}});
    }

    // One quaff per low prompt: prompts on rows of their own, redrawn on one
    // row, and a high one the server redraws on its row.
    const std::string quaff = "quaff heal\r\n";
    rows.push_back(
        {"quaff, prompts on new rows",
         {},
         quaff_module,
         {"> HP 40> ", "< " + quaff, "> \r\nHP 30> ", "< " + quaff + quaff, "> \r\nHP 100> ", "~200", "> \r\n"},
         quaff + quaff,
         {"HP 40> quaff heal", "", "HP 30> quaff heal", "", "HP 100> "}});
    rows.push_back({"quaff, prompts redrawn on one row",
                    {},
                    quaff_module,
                    {"> HP 40> ", "< " + quaff, "> HP 30> ", "< " + quaff + quaff, "> HP 100> ", "~200", "> HP 90> ",
                     "~200", "> HP 20> ", "< " + quaff + quaff + quaff, "> \r\n"},
                    quaff + quaff + quaff,
                    {"HP 40> quaff heal", "HP 30> quaff heal", "HP 100> HP 90> HP 20> quaff heal", ""}});

    // A gagged prompt hides only itself: what comes after it on its row is a
    // new row (shown, its triggers fired once); what comes within the wait is
    // one row with it, which the anchored prompt pattern does not match.
    rows.push_back(
        {"gagged prompt",
         {},
         gagged_prompt_module,
         {"> HP 40> ", "~300", "> tick 1\r\n", "< saw tick 1\r\n", "> HP 41> ", "~300", "> Bob tells you: hi\r\n",
          "< reply hi\r\n", "> HP 42> ", "~10", "> tick 2\r\n", "< saw tick 2\r\n"},
         "saw tick 1\r\nreply hi\r\nsaw tick 2\r\n",
         {"tick 1", "saw tick 1", "Bob tells you: hi", "reply hi", "HP 42> tick 2", "saw tick 2"}});

    // A line end right after a prompt ends the prompt's row: no row of its
    // own, blank or seen by the triggers; the prompt is a line for the
    // triggers that have not seen it (a prompt trigger acts once on a row).
    rows.push_back({"gagged prompts, each ended by a line end",
                    {},
                    gagged_prompt_module,
                    {"> HP 40> ", "~300", "> \r\nHP 41> ", "~300", "> \r\ntick 1\r\n", "< saw tick 1\r\n"},
                    "saw tick 1\r\n",
                    {"tick 1", "saw tick 1"}});
    rows.push_back({"gagged prompt, then a row the server ends after a pause",
                    {},
                    gagged_prompt_module,
                    {"> HP 40> ", "~300", "> \r\ntick 1", "~300", "> \r\n", "< saw tick 1\r\n"},
                    "saw tick 1\r\n",
                    {"tick 1", "saw tick 1"}});
    const std::string tick_module =
        "createTrigger('ptick', /^tick (\\d+)$/, (m) => sendRaw('prompt saw ' + m.$1), { prompt: true });\n"
        "createTrigger('ltick', /^tick (\\d+)$/, (m) => sendRaw('line saw ' + m.$1));\n";
    rows.push_back({"line end after a pause",
                    {},
                    tick_module,
                    {"> tick 5", "~300", "> \r\n", "< line saw 5\r\n"},
                    "prompt saw 5\r\nline saw 5\r\n",
                    {"tick 5prompt saw 5", "", "line saw 5"}});
    rows.push_back({"line end without a pause",
                    {},
                    tick_module,
                    {"> tick 5", "~10", "> \r\n", "< line saw 5\r\n"},
                    "prompt saw 5\r\nline saw 5\r\n",
                    {"tick 5", "prompt saw 5", "line saw 5"}});
    // A line trigger's gag or edit of a shown prompt at its line end replaces
    // it on the open line, and only it.
    const std::string prompt_line_module =
        "createTrigger('hp', /^HP \\d+> $/, () => line.gag());\n"
        "createTrigger('mark', /^MARK> $/, () => line.replace('MARK', 'SEEN'));\n";
    rows.push_back(
        {"line trigger's gag and edit of a prompt at its line end",
         {},
         prompt_line_module,
         {"> HP 40> ", "~300", "> \r\nMARK> ", "~300", "> \r\nHP 41> ", "~300", "> HP 42> ", "~300", "> \r\nafter\r\n"},
         "",
         {"SEEN> ", "HP 41> ", "after"}});

    // A line that continues a shown prompt's row stays on it: its trigger's
    // command is no answer to the prompt and shows after the line.
    for (bool file : {true, false}) {
        rows.push_back(
            {std::string("line trigger's command after a shown prompt, ") + (file ? "triggers.json" : "module"),
             file ? Triggers{{"tell", plain("tells you: (.*)$", "reply $1", false)}} : Triggers{},
             file ? "" : tell_module,
             {"> HP 40> ", "~300", "> Bob tells you: hi\r\n", "< reply hi\r\n"},
             "reply hi\r\n",
             {"HP 40> Bob tells you: hi", "reply hi"}});
    }

    // A tell on an answered prompt's row reaches its trigger once, however
    // the prompt was answered and whenever the tell comes.
    for (int delay : {0, 300, 1000}) {
        const std::string pause = "~" + std::to_string(delay);
        const Steps tell = {pause, "> Bob tells you: hi\r\n", "< reply hi\r\n"};
        auto with_tell = [&](Steps steps) {
            steps.insert(steps.end(), tell.begin(), tell.end());
            return steps;
        };
        rows.push_back({"tell after " + pause + ", typed answer",
                        {},
                        tell_module,
                        with_tell({"> Password: ", "= Password: ", "$ secret", "< secret\r\n"}),
                        "secret\r\nreply hi\r\n",
                        {"Password: secret", "Bob tells you: hi", "reply hi"}});
        if (delay == 1000) continue;
        rows.push_back({"tell after " + pause + ", triggers.json answer",
                        {{"pass", plain("^Password: $", "mypassword", true)}},
                        tell_module,
                        with_tell({"> Password: ", "< mypassword\r\n"}),
                        "mypassword\r\nreply hi\r\n",
                        {"Password: mypassword", "Bob tells you: hi", "reply hi"}});
        rows.push_back({"tell after " + pause + ", module answer",
                        {},
                        pw_module + tell_module,
                        with_tell({"> Password: ", "< mypassword\r\n"}),
                        "mypassword\r\nreply hi\r\n",
                        {"Password: mypassword", "Bob tells you: hi", "reply hi"}});
    }

    // A timer's edit of a prompt's row shows once in the pane and in the log
    // (its send, an answer, continues the row).
    rows.push_back({"buffer edit of a prompt's row",
                    {},
                    buffer_module,
                    {"> BUFO> ", "< edited\r\n", "> rest\r\n"},
                    "edited\r\n",
                    {"<X>BUFO> edited", "rest"}});
    // A line the network cuts is one row: hidden whole by its gag.
    rows.push_back({"cut by the network", {}, gag_module, {"> L12", "~10", "> 345\r\n", "> after\r\n"}, "", {"after"}});

    for (size_t i = 0; i < rows.size(); ++i) {
        const Row& row = rows[i];
        const std::string name = "rows" + std::to_string(i);
        ASSERT_TRUE(models::server::create_server(name, {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile(name, "hero", {"The Hero", ""}));
        if (!row.triggers.empty()) {
            ASSERT_TRUE(tavrin_test::save_definitions(models::triggers::triggers_format(), name, row.triggers));
        }
        if (!row.module.empty()) write_file(home.data_folder() / name / "modules" / "row.js", row.module);
        const size_t before = server.received().size();
        auto wire = [&] { return server.received().substr(before); };
        {
            TestPane pane(100 + static_cast<uint32_t>(i), name, "hero");
            connect(pane);
            for (const std::string& step : row.steps) {
                if (step[0] == '~') {
                    std::this_thread::sleep_for(std::chrono::milliseconds(std::stoi(step.substr(1))));
                    continue;
                }
                const std::string text = step.substr(2);
                if (step[0] == '>') {
                    server.write(text);
                } else if (step[0] == '$') {
                    pane.submit(text);
                } else if (step[0] == '<') {
                    ASSERT_TRUE(pane.wait_until([&] { return wire().find(text) != std::string::npos; }))
                        << row.name << ": " << text << " in " << wire();
                } else {
                    ASSERT_TRUE(pane.wait_until([&] { return pane.lines_unlocked().back() == text; }))
                        << row.name << ": " << text << " in " << ::testing::PrintToString(pane.lines());
                }
            }
            // Everything sent before "bye" has reached the server with it.
            server.write("END\r\n");
            ASSERT_TRUE(pane.wait_for_line("END")) << row.name;
            pane.submit("bye");
            ASSERT_TRUE(pane.wait_until([&] { return wire().ends_with("bye\r\n"); })) << row.name;
            EXPECT_EQ(wire(), row.wire + "bye\r\n") << row.name;
            EXPECT_EQ(between(pane.shown_lines(), "Connected.", "END"), row.shown) << row.name;
        }
        join_runtime_threads();
        std::string logged;
        for (const auto& entry : fs::directory_iterator(home.data_folder() / name / "logs"))
            logged += read_file(entry.path());
        EXPECT_EQ(between(split_lines(logged), "Connected.", "END"), row.shown) << row.name << " (log)";
    }
}

// A script that keeps the loop busy from its load on (a timer due on every
// turn, each run queueing a script action) holds up neither the server's rows
// nor a prompt's decision: the answer reaches the server, once. The timer
// stops at the answer so that what it queued is worked off.
TEST_F(SessionTest, ABusyScriptTimerDoesNotHoldUpAPrompt) {
    write_file(home.data_folder() / "realm" / "modules" / "busy.js",
               "let answered = false;\n"
               "function busy() { echo('busy'); if (!answered) setTimeout(busy, 0); }\n"
               "busy();\n"
               "createTrigger('login', /^Login: $/, () => { answered = true; send('hero'); }, { prompt: true });\n");
    const size_t before = server.received().size();
    auto wire = [&] { return server.received().substr(before); };
    TestPane pane(27, "realm", "hero");
    connect(pane);
    server.write("Login: ");
    ASSERT_TRUE(pane.wait_until([&] { return wire().find("hero\r\n") != std::string::npos; }, std::chrono::seconds(60)))
        << wire();
    server.write("\r\nEND\r\n");
    ASSERT_TRUE(pane.wait_for_line("END", std::chrono::seconds(60)));
    pane.submit("bye");
    ASSERT_TRUE(pane.wait_until([&] { return wire().ends_with("bye\r\n"); }, std::chrono::seconds(60)));
    EXPECT_EQ(wire(), "hero\r\nbye\r\n");
}
