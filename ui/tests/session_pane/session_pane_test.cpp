// The session pane's state and update: its start-up sequence against a real
// session and TCP server, and the same steps against a bare action queue where
// each action the pane sends can be read back.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <unordered_map>

#include <fmt/format.h>

#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "core/src/session.h"
#include "core/src/session/channel.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"
#include "ui/tests/session_pane/pane_driver.h"

using namespace tavrin_test;
namespace models = tavrin_core::models;
using session_pane::Message;
using session_pane::SessionPane;
using tavrin_core::get_if;
using tavrin_core::holds;
using tavrin_core::make_shared_string;
using tavrin_core::session::BufferUpdate;
using tavrin_core::session::HotkeyId;
using tavrin_core::session::SessionEvent;
using tavrin_core::session::SessionId;
using tavrin_core::session::runtime::RuntimeAction;

namespace {

// Fields other than the key and the script keep their defaults.
models::hotkeys::HotkeyDefinition hotkey(std::string key, std::string script) {
    models::hotkeys::HotkeyDefinition def;
    def.key = std::move(key);
    def.script = std::move(script);
    return def;
}

// Tests call this again to change what `k` does between two reads of the files. ASSERT_TRUE leaves
// only this helper, so a failed save is reported but the calling test runs on.
void save_alias(const std::string& pattern, const std::string& script) {
    ASSERT_TRUE(tavrin_test::save_definitions(
        models::aliases::aliases_format(), "realm",
        {{"k", models::aliases::AliasDefinition{pattern, script, {}, true, models::ScriptLang::Plaintext}}}));
}

// A data folder with the server "realm" at the test server's port, the profile
// "hero", and one hotkey, trigger and alias.
class SessionPaneTest : public ::testing::Test {
protected:
    // `home` and `server` are built before this runs, so the data folder is in place and the port
    // is known. The server entry comes first because the profile and the definitions are stored
    // under "realm".
    void SetUp() override {
        ASSERT_TRUE(models::server::create_server("realm", {"127.0.0.1", server.port()}));
        // The second value is the text sent on connecting, which the tests see as "hero" at the
        // end of a Connect action or as the first line the server receives.
        ASSERT_TRUE(models::profile::create_profile("realm", "hero", {"The Hero", "hero"}));
        ASSERT_TRUE(tavrin_test::save_definitions(models::hotkeys::hotkeys_format(), "realm",
                                                  {{"north", hotkey("F1", "north")}}));
        // The group captures the name, so "Bob arrives." makes the session send "wave Bob".
        ASSERT_TRUE(
            tavrin_test::save_definitions(models::triggers::triggers_format(), "realm",
                                          {{"wave", tavrin_test::plain_trigger("^(\\w+) arrives\\.$", "wave $1")}}));
        // Anchored at both ends, so only a command that is exactly `k` is replaced.
        save_alias("^k$", "kill");
    }

    TempHome home;
    TestServer server;
};

// What the pane sent on a bare queue, as short texts.
std::vector<std::string> drain(tavrin_core::session::runtime::ActionReceiver& rx) {
    std::vector<std::string> sent;
    // Takes what is queued now and never waits, so each call returns just the actions since the
    // last one. That is enough because `apply_yields` joins every work thread before it returns.
    while (auto action = rx.try_recv()) {
        std::visit(
            [&]<class A>(const A& a) {
                // Definitions are shown by name in three groups, so the fixture's files give
                // "AddDefinitions (north) (wave) (k)" and a kind with nothing loaded gives "()".
                if constexpr (std::is_same_v<A, RuntimeAction::AddDefinitions>) {
                    std::string names;
                    auto add = [&](const auto& named) {
                        names += " (";
                        // An opening bracket at the end means this is the group's first name,
                        // which takes no space before it.
                        for (const auto& [name, definition] : named) names += (names.back() == '(' ? "" : " ") + *name;
                        names += ")";
                    };
                    // The order hotkeys, triggers, aliases is part of the expected strings in the
                    // tests below.
                    add(a.batch->hotkeys);
                    add(a.batch->triggers);
                    add(a.batch->aliases);
                    sent.push_back("AddDefinitions" + names);
                } else if constexpr (std::is_same_v<A, RuntimeAction::Connect>)
                    sent.push_back("Connect " + *a.host + ":" + std::to_string(a.port) +
                                   (a.on_connect ? " " + **a.on_connect : ""));
                else if constexpr (std::is_same_v<A, RuntimeAction::Send>)
                    sent.push_back("Send " + *a.text);
                else if constexpr (std::is_same_v<A, RuntimeAction::RunHotkey>)
                    sent.push_back("RunHotkey " + std::to_string(a.id.value));
                else if constexpr (std::is_same_v<A, RuntimeAction::Echo>)
                    sent.push_back((a.warn ? "Warn " : "Echo ") + *a.text);
                else if constexpr (std::is_same_v<A, RuntimeAction::Reload>)
                    sent.push_back("Reload");
                else if constexpr (std::is_same_v<A, RuntimeAction::Shutdown>)
                    sent.push_back("Shutdown");
                else
                    sent.push_back("other");
            },
            action->value);
    }
    return sent;
}

// Hands the pane an event as if its session had sent it and runs all resulting work to the end.
// Tests that must hold a read back call `update` themselves and keep the task.
void feed(SessionPane& pane, SessionEvent event) {
    apply_yields(pane, pane.update(Message::SessionEvent{std::move(event)}));
}

void append(SessionPane& pane, std::vector<BufferUpdate> updates) {
    feed(pane, SessionEvent::UpdateBuffer{std::make_shared<const std::vector<BufferUpdate>>(std::move(updates))});
}

BufferUpdate text(std::string s) {
    return BufferUpdate::Append{tavrin_core::session::styled_line::StyledLine::from_echo_str(s)};
}

}  // namespace

TEST_F(SessionPaneTest, StartsWithTheDefinitionsThenConnectsAndReloadsWithoutReconnecting) {
    {
        // The block ends the pane, and with it the session, before the join at the end of the
        // test. With the pane still alive the join would wait for a session that has no reason to
        // stop.
        PaneDriver driver(0, "realm", "hero");
        auto& pane = driver.pane;
        // The connection and the hotkey registration arrive as separate events, so both are
        // awaited before the table is looked at.
        ASSERT_TRUE(driver.run_until([&] { return pane.connected() && pane.input().hotkeys().size() == 1; }));
        ASSERT_TRUE(server.wait_received("hero\r\n"));
        // rfind with position 0 is a prefix test. The line may be longer than this text, because
        // the session's first output joins it.
        EXPECT_EQ(buffer_lines(*pane.buffer()).at(0).rfind("Loading session...", 0), 0u);

        // The alias and the trigger reached the session.
        driver.send("k");
        server.write("Bob arrives.\r\n");
        ASSERT_TRUE(server.wait_received("kill\r\n"));
        ASSERT_TRUE(server.wait_received("wave Bob\r\n"));

        // Typed text goes out on Enter and stays in the field, selected.
        apply_yields(pane,
                     pane.update(Message::Input{tavrin_ui::components::session_input::Message::InputChanged{"look"}}));
        // The task is kept instead of applied at once so that its single action can be inspected.
        // `apply_yields` passes over SelectAll, as it handles only yields and work.
        auto submit = pane.update(Message::Input{tavrin_ui::components::session_input::Message::Submit{}}).task;
        ASSERT_EQ(submit.actions().size(), 1u);
        EXPECT_TRUE(std::holds_alternative<gui::task_action::SelectAll>(submit.actions()[0]));
        apply_yields(pane, std::move(submit));
        ASSERT_TRUE(server.wait_received("look\r\n"));
        EXPECT_EQ(pane.input().text(), "look");

        // The session gets the files afresh, and a command given meanwhile
        // waits for them. The hotkey table stays until the rebuilt session is
        // ready, then holds its hotkeys under their new ids.
        save_alias("^k$", "kick");
        // The alias file was changed just before, so a session that still used the old definitions
        // would answer the next `k` with "kill".
        apply_yields(pane, pane.update(Message::Reload{}));
        EXPECT_EQ(pane.input().hotkeys().size(), 1u);
        // The first session numbered its one hotkey 0. The rebuilt one continues with 1, so the id
        // tells the old table from the new one.
        EXPECT_TRUE(pane.input().hotkeys().contains(HotkeyId{0}));
        driver.send("k");
        // The table size alone proves nothing, as it is already 1 before the rebuild. The second
        // RuntimeReady empties the table and the registration fills it again, so both conditions
        // are needed.
        ASSERT_TRUE(driver.run_until([&] { return driver.ready_count == 2 && pane.input().hotkeys().size() == 1; }));
        EXPECT_TRUE(pane.input().hotkeys().contains(HotkeyId{1}));
        ASSERT_TRUE(server.wait_received("kick\r\n"));
        driver.send("k");
        // One "kick" has already arrived, so the wait is for two in a row; a single one would be
        // satisfied without the second command.
        ASSERT_TRUE(server.wait_received("kick\r\nkick\r\n"));
        // The typed command went out once, before the reload's.
        EXPECT_NE(server.received().find("look\r\nkick\r\nkick\r\n"), std::string::npos);
        // Still the first connection: the reload rebuilt the session's definitions over the open
        // socket.
        EXPECT_EQ(server.connections(), 1);

        // A reload while the connection is down connects again.
        server.close_client();
        // The pane has to learn of the closed connection first. A reload applied while it still
        // counts as connected would send no Connect.
        ASSERT_TRUE(driver.run_until([&] { return !pane.connected(); }));
        apply_yields(pane, pane.update(Message::Reload{}));
        // The third RuntimeReady follows the start and the earlier reload, so this wait cannot end
        // on the state before the second reload.
        ASSERT_TRUE(driver.run_until([&] { return driver.ready_count == 3 && pane.connected(); }));
        EXPECT_TRUE(server.wait_for_connections(2));
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

TEST_F(SessionPaneTest, APaneClosedWhileItsSessionStartsEndsItsThread) {
    {
        // The two panes end at different stages: this one has shown its loading line, while
        // `never_read` is destroyed without a single event taken from its stream.
        PaneDriver started(1, "realm", "hero");
        ASSERT_TRUE(started.run_until_line("Loading session..."));
        PaneDriver never_read(2, "realm", "hero");
    }
    // Returns only once every session thread has ended.
    tavrin_core::session::runtime::join_runtime_threads();
    // A pane asks for a connection only after it has handled RuntimeReady, so a count of zero
    // shows that neither got that far.
    EXPECT_EQ(server.connections(), 0);
}

TEST_F(SessionPaneTest, SendsDefinitionsOnEveryReadyAndConnectsOnlyWhileDisconnected) {
    // With an empty connect text the Connect action prints without a suffix, which makes the later
    // "hero;pw" stand out as freshly read.
    ASSERT_TRUE(models::profile::update_profile("realm", "hero", {"The Hero", ""}));
    SessionPane pane = started_pane(0, "realm", "hero");
    // No session runs behind this queue. `tx` is handed to the pane inside RuntimeReady as a
    // session would do, and `rx` stays with the test.
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();

    // Before the session gives its queue commands wait in the pane; then they
    // go at once (the session holds them until its definitions are in place).
    enter_command(pane, "early");
    press_hotkey(pane, HotkeyId{1});
    const std::string connect = "Connect 127.0.0.1:" + std::to_string(server.port());
    feed(pane, SessionEvent::RuntimeReady{tx});
    const std::string definitions = "AddDefinitions (north) (wave) (k)";
    // The waiting commands go out as soon as the queue is known, while the definitions must first
    // be read by work. The connect comes last, so the server's first output finds the triggers in
    // place.
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Send early", "RunHotkey 1", definitions, connect}));

    // The hotkeys stay over a reload until the rebuilt session is ready.
    feed(pane, SessionEvent::RegisterHotkey{HotkeyId{1}, hotkey("F2", "x")});
    // Marks the pane as connected, which is why the RuntimeReady after the reload adds definitions
    // but no Connect.
    feed(pane, SessionEvent::Connected{});
    apply_yields(pane, pane.update(Message::Reload{}));
    EXPECT_EQ(pane.input().hotkeys().size(), 1u);
    enter_command(pane, "look");
    press_hotkey(pane, HotkeyId{1});
    feed(pane, SessionEvent::RuntimeReady{tx});
    // The table is emptied when the session is ready again. It stays empty here because nothing
    // behind the bare queue registers hotkeys anew.
    EXPECT_TRUE(pane.input().hotkeys().empty());
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Reload", "Send look", "RunHotkey 1", definitions}));

    feed(pane, SessionEvent::Disconnected{});
    // The profile is changed after the pane was made, and the new text shows up in the next
    // Connect, so it is read at each connect and not kept from the start.
    ASSERT_TRUE(models::profile::update_profile("realm", "hero", {"The Hero", "hero;pw"}));
    apply_yields(pane, pane.update(Message::Reconnect{}));
    EXPECT_EQ(drain(rx), (std::vector<std::string>{connect + " hero;pw"}));

    // The pane's end is the session's end; a moved-from pane ends nothing.
    {
        // Moving takes over the duty to shut the session down. `pane` outlives the block, but only
        // the destruction of `moved` puts a Shutdown on the queue.
        SessionPane moved = std::move(pane);
        EXPECT_TRUE(drain(rx).empty());
    }
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Shutdown"}));
}

TEST_F(SessionPaneTest, TheFilesAreReadByWorkAndOnlyTheLatestReadIsSent) {
    SessionPane pane = started_pane(0, "realm", "hero");
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    // Delivers RuntimeReady but returns its task without running it, so the test decides when each
    // read of the files happens and can finish them out of order.
    auto ready = [&] {
        auto task = pane.update(Message::SessionEvent{SessionEvent::RuntimeReady{tx}}).task;
        EXPECT_EQ(task.actions().size(), 1u);
        // EXPECT_EQ does not stop the function, so an empty action list is caught here before it
        // is indexed.
        auto* work =
            task.actions().empty() ? nullptr : std::get_if<gui::task_action::Work<Message>>(&task.actions()[0]);
        EXPECT_NE(work, nullptr);
        return task;
    };
    // The update reads nothing: the work does, on a thread of its own.
    auto first = ready();
    EXPECT_TRUE(drain(rx).empty());
    // A reload while the files are read makes that read outdated; a press of
    // Reconnect meanwhile waits for the definitions.
    apply_yields(pane, pane.update(Message::Reload{}));
    // This runs the reconnect's own read to its end, yet no Connect is queued, since the
    // definitions of the reload are still outstanding.
    apply_yields(pane, pane.update(Message::Reconnect{}));
    save_alias("^k$", "kick");
    auto second = ready();
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Reload"}));
    apply_yields(pane, std::move(first));
    // The outdated read runs after the alias was saved, so it would find "kick" too. The empty
    // queue, not the script, shows that its result was dropped.
    EXPECT_TRUE(drain(rx).empty());
    apply_yields(pane, std::move(second));
    // Taken off by hand because `drain` prints only names, while this check needs the script
    // inside the batch.
    auto sent = rx.try_recv();
    ASSERT_TRUE(sent);
    auto* added = std::get_if<RuntimeAction::AddDefinitions>(&sent->value);
    ASSERT_NE(added, nullptr);
    ASSERT_EQ(added->batch->aliases.size(), 1u);
    EXPECT_EQ(added->batch->aliases[0].second.script, "kick");
    // The Reconnect press and the two ready sessions together lead to one Connect, sent after the
    // definitions.
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Connect 127.0.0.1:" + std::to_string(server.port()) + " hero"}));
}

// The settings and the profile (at the start) and the profile and the server
// (at each connect) are read by work, never in an update; a connect read while
// a reload began waits for the reloaded definitions, and goes once.
TEST_F(SessionPaneTest, TheSettingsProfileAndServerAreReadByWork) {
    auto only_work = [](const gui::Task<Message>& task) {
        return task.actions().size() == 1 && std::holds_alternative<gui::task_action::Work<Message>>(task.actions()[0]);
    };
    // Calls `create` directly, because `started_pane` would already have run the start task whose
    // effects are checked here.
    auto created = SessionPane::create(SessionId{0}, "realm", "hero");
    SessionPane& pane = created.first;
    // The parameters stay null until the start task has been applied, so a pane can exist and take
    // input before it has a session to open.
    EXPECT_FALSE(pane.params());
    EXPECT_TRUE(only_work(created.second));
    // Typed before the session starts: kept, and sent once it gives its queue.
    enter_command(pane, "early");
    apply_yields(pane, std::move(created.second));
    ASSERT_TRUE(pane.params());
    EXPECT_EQ(*pane.params()->caption, "The Hero");

    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    const std::string definitions = "AddDefinitions (north) (wave) (k)";
    const std::string connect = "Connect 127.0.0.1:" + std::to_string(server.port()) + " hero";
    feed(pane, SessionEvent::RuntimeReady{tx});
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Send early", definitions, connect}));

    // The reconnect's task is held here so that a reload can begin between its creation and its
    // read.
    auto reconnect = pane.update(Message::Reconnect{}).task;
    EXPECT_TRUE(only_work(reconnect));
    EXPECT_TRUE(drain(rx).empty());
    apply_yields(pane, pane.update(Message::Reload{}));
    // The connect is read after the reload began. It is kept back, and the next RuntimeReady sends
    // it behind the new definitions.
    apply_yields(pane, std::move(reconnect));
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Reload"}));
    feed(pane, SessionEvent::RuntimeReady{tx});
    // One Connect although two causes exist, the held reconnect and a ready session that is not
    // connected.
    EXPECT_EQ(drain(rx), (std::vector<std::string>{definitions, connect}));
}

// Commands and hotkeys reach the session's queue in the order given, at once
// once it has given its queue (it holds them until its definitions are in
// place); only the latest read of the files is sent, and the connect follows it.
TEST_F(SessionPaneTest, CommandsGoToTheSessionInTheOrderGivenAndOnlyTheLatestReadIsSent) {
    const std::string definitions = "AddDefinitions (north) (wave) (k)";
    const std::string connect = "Connect 127.0.0.1:" + std::to_string(server.port()) + " hero";
    struct Case {
        const char* what;
        // "send x", "hotkey n", "reload", "connected"; "ready" begins a read of the
        // files, which "read" finishes (the latest) and "read first" (the earliest).
        std::vector<std::string> steps;
        // Everything queued by the end of the steps, in order, so an action that is early, late or
        // doubled fails the comparison.
        std::vector<std::string> queued;
    };
    // In the last case the first `ready` and `read` pair is finished before the reloads. The next
    // two `ready` steps leave two reads pending; `read first` runs the older one, which adds
    // nothing because a newer reload has overtaken it, and `read` then adds the single set of
    // definitions after "Send c". The step `connected` has to be written out, as no session
    // reports it; without it the later ready would add a second Connect.
    const Case cases[] = {
        {"the session starting",
         {"send a", "ready", "send b", "hotkey 2", "read", "send c"},
         {"Send a", "Send b", "RunHotkey 2", definitions, connect, "Send c"}},
        {"a reload over a live connection",
         {"ready", "read", "connected", "send a", "reload", "send b", "ready", "hotkey 1", "send c", "read", "send d"},
         {definitions, connect, "Send a", "Reload", "Send b", "RunHotkey 1", "Send c", definitions, "Send d"}},
        {"a reload while the files are read for the one before",
         {"ready", "read", "connected", "reload", "ready", "send a", "reload", "send b", "ready", "read first",
          "send c", "read"},
         {definitions, connect, "Reload", "Send a", "Reload", "Send b", "Send c", definitions}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SessionPane pane = started_pane(0, "realm", "hero");
        auto [tx, rx] = tavrin_core::session::runtime::action_queue();
        // Reads that have begun but not run, oldest at the front. Several can be pending when a
        // reload comes before the last read has finished.
        std::deque<gui::Task<Message>> reads;
        for (const std::string& step : c.steps) {
            // The offsets 5 and 7 are the lengths of "send " and "hotkey ", so "hotkey 2" leaves
            // "2" for the id.
            if (step.starts_with("send "))
                enter_command(pane, step.substr(5));
            else if (step.starts_with("hotkey "))
                press_hotkey(pane, HotkeyId{std::stoul(step.substr(7))});
            else if (step == "reload")
                apply_yields(pane, pane.update(Message::Reload{}));
            else if (step == "connected")
                feed(pane, SessionEvent::Connected{});
            else if (step == "ready")
                reads.push_back(pane.update(Message::SessionEvent{SessionEvent::RuntimeReady{tx}}).task);
            else if (step == "read first") {
                apply_yields(pane, std::move(reads.front()));
                reads.pop_front();
            } else if (step == "read") {
                // The newest pending read is the one whose result the pane still accepts.
                apply_yields(pane, std::move(reads.back()));
                reads.pop_back();
            } else
                FAIL() << step;
        }
        EXPECT_EQ(drain(rx), c.queued);
    }
}

TEST_F(SessionPaneTest, TenThousandAliasesAllReachTheSession) {
    std::unordered_map<std::string, models::aliases::AliasDefinition> aliases;
    // Five digits make the order of names the order of numbers, from a00000 to a09999. The
    // patterns are anchored, so "go0" cannot be taken by the alias for "go10".
    for (int i = 0; i < 10'000; ++i)
        aliases.emplace(
            fmt::format("a{:05}", i),
            models::aliases::AliasDefinition{
                fmt::format("^go{}$", i), fmt::format("went {}", i), {}, true, models::ScriptLang::Plaintext});
    ASSERT_TRUE(tavrin_test::save_definitions(models::aliases::aliases_format(), "realm", aliases));
    {
        PaneDriver driver(0, "realm", "hero");
        // The connect waits for the whole batch of definitions, so the bound is raised well above
        // the driver's default of ten seconds.
        ASSERT_TRUE(driver.run_until([&] { return driver.pane.connected(); }, std::chrono::seconds(60)));
        // The last alias added (in name order) and the first both match.
        driver.send("go9999;go0");
        ASSERT_TRUE(server.wait_received("went 9999\r\nwent 0\r\n", std::chrono::seconds(60)));
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

// The held lines that hold `text`, each with whether that text is in the Warn
// colour. The session's first line joins the open "Loading session..." line,
// which is left out here.
std::vector<std::pair<std::string, bool>> lines_with(const SessionPane& pane, const std::string& text) {
    using tavrin_core::session::styled_line::StyledLine;
    // The Warn style is read off a sample line, so the comparison follows a change of that colour.
    const auto warn = StyledLine::from_warn_str("x").spans()[0].style;
    const std::string first = "Loading session...";
    std::vector<std::pair<std::string, bool>> found;
    const auto& buffer = *pane.buffer();
    for (size_t i = 0; i < buffer.size(); ++i) {
        const StyledLine& line = buffer[i].line;
        // An empty `text` is found at 0 in every line, which lets a failing test print the whole
        // buffer through this function.
        const size_t at = line.text().find(text);
        if (at == std::string::npos) continue;
        bool warned = true;
        // Spans are half-open, so only those that overlap the text are judged. In a joined line
        // the loading text fills columns 0 to 18; a search text at 18 skips that span, because its
        // end is not greater than 18. One overlapping span in another style makes the result
        // false.
        for (const auto& span : line.spans())
            if (span.begin_pos < at + text.size() && span.end_pos > at) warned = warned && span.style == warn;
        std::string shown(line.text());
        // A line that holds nothing beyond the loading text is kept whole instead of becoming
        // empty.
        if (shown.starts_with(first) && shown != first) shown.erase(0, first.size());
        found.emplace_back(std::move(shown), warned);
    }
    return found;
}

TEST_F(SessionPaneTest, SubfoldersThatCannotBeMadeAreNamedOnceAndTheSessionPlaysWithoutThem) {
    const auto server_dir = home.data_folder() / "realm";
    // A plain file takes the place of each folder, so creating the directory fails with "File
    // exists" whatever the user's rights are.
    for (const char* folder : {"logs", "maps"}) {
        std::filesystem::remove_all(server_dir / folder);
        write_file(server_dir / folder, "in the way");
    }
    // Builds the exact reason, so the checks below cover the folder's name, the server's path and
    // the system error together.
    const auto failure = [&](const std::string& folder) {
        return "Failed to create subdirectory '" + folder + "' in " + tavrin_core::path_quoted(server_dir) +
               ": File exists (os error 17)";
    };
    LogCapture log;
    {
        PaneDriver driver(0, "realm", "hero");
        auto& pane = driver.pane;
        ASSERT_TRUE(driver.run_until([&] { return pane.connected(); }));
        driver.send("look");
        ASSERT_TRUE(server.wait_received("look\r\n"));
        ASSERT_TRUE(driver.run_until_line("look"));
        using Lines = std::vector<std::pair<std::string, bool>>;
        // Comparing the full list proves three things at once: the line appears, it appears a
        // single time, and it has the Warn colour. The quotes in the search text keep other
        // mentions of logs out.
        EXPECT_EQ(lines_with(pane, "'logs'"), (Lines{{"Failed to open the session log: " + failure("logs"), true}}));
        EXPECT_EQ(lines_with(pane, "without a log"), (Lines{{"The session goes on without a log.", true}}));
        EXPECT_EQ(lines_with(pane, "'maps'"), (Lines{{failure("maps"), true}}));
    }
    tavrin_core::session::runtime::join_runtime_threads();
    // The file that was in the way is still there, so the session did not clear a place for its
    // folder.
    EXPECT_TRUE(std::filesystem::is_regular_file(server_dir / "logs"));
    // A subfolder that cannot be made must not be treated as a server whose config fails to load,
    // under either log target.
    for (const char* target : {session_pane::kLogTarget, tavrin_core::session::kDefinitionsLogTarget})
        for (const auto& message : log.messages(target))
            EXPECT_FALSE(message.starts_with("Failed to load server config")) << message;
}

TEST_F(SessionPaneTest, AnAutomationFileThatDoesNotLoadIsNamedWithItsReasonAtStartAndAtEachReload) {
    // The JSON breaks off after 25 characters of its second line, so the parser runs out of input
    // at column 26, the position in `reason`.
    write_file(home.data_folder() / "realm" / "triggers" / "triggers.json", "{\n  \"wave\": {\"pattern\": \"x\"");
    const std::string reason =
        "parse error at line 2, column 26: syntax error while parsing object - unexpected end of input; expected '}'";
    LogCapture log;
    {
        PaneDriver driver(0, "realm", "hero");
        auto& pane = driver.pane;
        ASSERT_TRUE(driver.run_until([&] { return pane.connected() && pane.input().hotkeys().size() == 1; }));
        using Lines = std::vector<std::pair<std::string, bool>>;
        // The warning is one message with a line break, which the buffer holds as two lines. Each
        // search below finds one of them, so the expected list is compared in two slices.
        const Lines once{{"Failed to parse triggers.json for server 'realm'", true}, {reason, true}};
        EXPECT_EQ(lines_with(pane, "triggers.json"), Lines(once.begin(), once.begin() + 1));
        EXPECT_EQ(lines_with(pane, "parse error"), Lines(once.begin() + 1, once.end()));

        // The hotkey and the alias still load; a reload says it again, once.
        driver.send("k");
        ASSERT_TRUE(server.wait_received("kill\r\n"));
        apply_yields(pane, pane.update(Message::Reload{}));
        // The second warning belongs to the reload's read, which begins after RuntimeReady, so the
        // count of ready events alone would end the wait too early.
        ASSERT_TRUE(
            driver.run_until([&] { return driver.ready_count == 2 && lines_with(pane, "parse error").size() == 2; }));
        EXPECT_EQ(lines_with(pane, "triggers.json").size(), 2u);
    }
    // The session threads have ended after this, so the log files read below are complete.
    tavrin_core::session::runtime::join_runtime_threads();
    // Each run's log holds what the session showed.
    for (const auto& file : std::filesystem::directory_iterator(home.data_folder() / "realm" / "logs"))
        EXPECT_NE(read_file(file.path()).find("triggers.json for server 'realm'\n" + reason + "\n"), std::string::npos);
    auto messages = log.messages(tavrin_core::session::kDefinitionsLogTarget);
    const std::string logged =
        "Failed to load triggers for server: realm: Failed to parse triggers.json for server 'realm': " + reason;
    // One record from the start and one from the reload, each matched as a whole text.
    EXPECT_EQ(std::count(messages.begin(), messages.end(), logged), 2);
}

TEST_F(SessionPaneTest, ModulesAndDefinitionsThatFailAreNamedInTheSessionAndTheLog) {
    const auto server_dir = home.data_folder() / "realm";
    // The same path serves for writing the module and for the text expected in messages, where
    // `path_plain` gives its unquoted form.
    const auto module = [&](const std::string& name) { return server_dir / "modules" / name; };
    const std::string bad_js = tavrin_core::path_plain(module("bad.js"));
    const std::string throws_js = tavrin_core::path_plain(module("throws.js"));
    const std::string engine_target = "tavrin_core::session::runtime::script_engine";
    const std::string runtime_target = "tavrin_core::session::runtime";
    struct Case {
        const char* what;
        // Files under the server folder and what they hold.
        std::vector<std::pair<std::string, std::string>> files;
        // The warning lines the session shows, in order.
        std::vector<std::string> shown;
        // The log record: its target and its text.
        std::string target, logged;
    };
    // Positions count from 1. In "let b = ;" the semicolon is character 9, and in the indented
    // throw line column 9 is the `new`. For the doubled name, column 6 is the closing quote of the
    // key on both lines, since the second line starts with a space where the first has its brace.
    // The patterns are escaped once for JSON or script, so "x\\1" reaches the compiler as x\1.
    const Case cases[] = {
        {"a module with a syntax error: none runs",
         {{"modules/fine.js", "globalThis.fine = true;"}, {"modules/bad.js", "let a = 1;\nlet b = ;\n"}},
         {"Failed to load modules; none of them has run",
          bad_js + ", line 2, column 9: SyntaxError: Unexpected token ';'"},
         engine_target,
         "Failed to load modules: " + bad_js +
             ", line 2, column 9: SyntaxError: Unexpected token ';'\nnone of them has run"},
        {"a module that throws at top level",
         {{"modules/throws.js", "globalThis.before = 1;\n  throw new Error('boom');\n"}},
         {"Failed to evaluate modules; the other modules have run", throws_js + ", line 2, column 9: Error: boom"},
         engine_target,
         "Failed to evaluate modules: " + throws_js + ", line 2, column 9: Error: boom\nthe other modules have run"},
        {"a trigger whose pattern does not compile",
         {{"triggers/triggers.json", R"({"bad": {"pattern": "x\\1"}})"}},
         {"Trigger 'bad' from triggers.json was not added", "invalid escape sequence: \\1"},
         runtime_target,
         "Error in runtime: Trigger 'bad' from triggers.json was not added\n\nCaused by:\n    invalid escape "
         "sequence: \\1"},
        {"an alias whose pattern does not compile",
         {{"aliases/aliases.json", R"({"k": {"pattern": "(k"}})"}},
         {"Alias 'k' from aliases.json was not added", "missing ): (k"},
         runtime_target,
         "Error in runtime: Alias 'k' from aliases.json was not added\n\nCaused by:\n    missing ): (k"},
        {"a trigger a module makes whose pattern does not compile",
         {{"modules/make.js", R"js(createTrigger("mk", "x\\1", () => {});)js"}},
         {"Trigger 'mk' from a script was not added", "invalid escape sequence: \\1"},
         runtime_target,
         "Error in runtime: Trigger 'mk' from a script was not added\n\nCaused by:\n    invalid escape sequence: "
         "\\1"},
        {"an alias a module makes whose pattern does not compile",
         {{"modules/make.js", R"js(createAlias("ka", "(k", () => {});)js"}},
         {"Alias 'ka' from a script was not added", "missing ): (k"},
         runtime_target,
         "Error in runtime: Alias 'ka' from a script was not added\n\nCaused by:\n    missing ): (k"},
        {"a name given twice: the later one is used",
         {{"triggers/triggers.json", "{\"dup\": {\"pattern\": \"a\", \"note\": 1},\n \"dup\": {\"pattern\": \"b\"}}"}},
         {"triggers.json for server 'realm' gives the name 'dup' twice, at line 1 column 6 and line 2 column 6; the "
          "last one is used"},
         tavrin_core::session::kDefinitionsLogTarget,
         "triggers.json for server 'realm' gives the name 'dup' twice, at line 1 column 6 and line 2 column 6; the "
         "last one is used"},
    };
    // The fixture's own files are kept, because a case may overwrite them and the next must start
    // from the same state.
    const std::string triggers = read_file(server_dir / "triggers" / "triggers.json");
    const std::string aliases = read_file(server_dir / "aliases" / "aliases.json");
    for (const Case& c : cases) {
        for (const auto& [name, text] : c.files) write_file(server_dir / name, text);
        // A new capture for each case, so the count below sees this run's records only.
        LogCapture log;
        {
            PaneDriver driver(0, "realm", "hero");
            auto& pane = driver.pane;
            // Waits for the last expected line, as the earlier ones are shown before it. On a
            // timeout the empty search text prints every line of the buffer.
            ASSERT_TRUE(driver.run_until([&] { return pane.connected() && !lines_with(pane, c.shown.back()).empty(); }))
                << c.what << ::testing::PrintToString(lines_with(pane, ""));
            // Each line must appear exactly once and in the Warn colour.
            for (const std::string& line : c.shown)
                EXPECT_EQ(lines_with(pane, line), (std::vector<std::pair<std::string, bool>>{{line, true}})) << c.what;
            // The session plays on.
            driver.send(std::string("after ") + c.what);
            ASSERT_TRUE(server.wait_received(std::string("after ") + c.what + "\r\n")) << c.what;
        }
        // The pane is gone by now; joining makes sure its session writes no more records before
        // they are counted.
        tavrin_core::session::runtime::join_runtime_threads();
        auto messages = log.messages(c.target);
        EXPECT_EQ(std::count(messages.begin(), messages.end(), c.logged), 1) << c.what << "\n"
                                                                             << ::testing::PrintToString(messages);
        // Not every case creates this folder; remove_all does nothing when it is missing.
        std::filesystem::remove_all(server_dir / "modules");
        write_file(server_dir / "triggers" / "triggers.json", triggers);
        write_file(server_dir / "aliases" / "aliases.json", aliases);
    }
}

TEST_F(SessionPaneTest, FailuresAreLoggedAndTheRestGoesOn) {
    tavrin_test::write_file(home.data_folder() / "realm" / "triggers" / "triggers.json", "{ not json");
    SessionPane pane = started_pane(0, "realm", "hero");
    auto [tx, rx] = tavrin_core::session::runtime::action_queue();
    // Set up after the pane has started, so the records of the start, such as the settings, are
    // not among those compared below.
    LogCapture log;
    feed(pane, SessionEvent::RuntimeReady{tx});
    // The parser accepts "{ n" and gives up at the o, the fourth character, which is why the text
    // last read is "{ no".
    const std::string reason =
        "parse error at line 1, column 4: syntax error while parsing object key - invalid literal; last read: '{ no'; "
        "expected string literal";
    // The warning is queued ahead of the definitions. The broken file costs only the triggers,
    // seen as the empty middle group, and the connect still follows.
    EXPECT_EQ(drain(rx), (std::vector<std::string>{"Warn Failed to parse triggers.json for server 'realm'\n" + reason,
                                                   "AddDefinitions (north) () (k)",
                                                   "Connect 127.0.0.1:" + std::to_string(server.port()) + " hero"}));

    { auto gone = std::move(rx); }
    // The receiver was destroyed just before, so this send fails. The pane logs "channel closed"
    // and carries on.
    enter_command(pane, "look");
    // The server's files are gone when Reconnect reads them, so the attempt ends in a logged error
    // instead of a Connect.
    ASSERT_TRUE(models::server::delete_server("realm"));
    apply_yields(pane, pane.update(Message::Reconnect{}));
    // Files are read in the order hotkeys, triggers, aliases, and the failure in the middle does
    // not stop the aliases from loading.
    EXPECT_EQ(log.messages(tavrin_core::session::kDefinitionsLogTarget),
              (std::vector<std::string>{"Loading Hotkeys", "Loading Triggers",
                                        "Failed to load triggers for server: realm: Failed to parse triggers.json for "
                                        "server 'realm': " +
                                            reason,
                                        "Loading Aliases"}));
    auto messages = log.messages(session_pane::kLogTarget);
    ASSERT_EQ(messages.size(), 4u);
    // Only the start of the last record is compared; the rest is the reason given by the failed
    // load.
    messages.back().resize(std::string("Failed to load profile config: ").size());
    // The first pair comes from the ready session and the typed command, the second from the
    // Reconnect. "Connecting to server" is logged before the profile is read, so it appears for
    // the failed attempt too.
    EXPECT_EQ(messages, (std::vector<std::string>{"Connecting to server",
                                                  "Failed to write command to session runtime: channel closed",
                                                  "Connecting to server", "Failed to load profile config: "}));
}

TEST_F(SessionPaneTest, BufferEventsJoinOpenLinesAndLocationsGoUp) {
    SessionPane pane = started_pane(3, "realm", "hero");
    append(pane, {text("Prompt> ")});
    // The prompt was left open, so "look" continues it. EnsureNewLine closes that line, and "A
    // room" begins the second.
    append(pane, {text("look"), BufferUpdate::EnsureNewLine{}, text("A room"), BufferUpdate::EnsureNewLine{}});
    EXPECT_EQ(buffer_lines(*pane.buffer()), (std::vector<std::string>{"Prompt> look", "A room"}));
    EXPECT_EQ(pane.buffer()->total_lines(), 2u);

    // Lines are numbered from 1. Removing 0 to 8 takes the eight characters of "Prompt> " and
    // leaves "look".
    feed(pane, SessionEvent::PerformLineOperation{
                   1, tavrin_core::session::runtime::line_operation::LineOperation::Remove{0, 8}});
    // No line has this number, so the operation changes nothing and the buffer is as the one
    // before left it.
    feed(pane, SessionEvent::PerformLineOperation{
                   9, tavrin_core::session::runtime::line_operation::LineOperation::Remove{0, 8}});
    EXPECT_EQ(buffer_lines(*pane.buffer()), (std::vector<std::string>{"look", "A room"}));

    // A line shown open gives way to the whole line, or goes with its number.
    append(pane, {text("HP 9")});
    // The replacement takes the place of "HP 9" instead of being appended to it, so the result is
    // one line.
    append(pane, {BufferUpdate::ReplaceOpenLine{
                      4, tavrin_core::session::styled_line::StyledLine::from_echo_str("HP 90 [low]")},
                  BufferUpdate::EnsureNewLine{}});
    append(pane, {text("L13")});
    // Without a replacement the open line vanishes, and the total stays at 3 as if "L13" had never
    // been shown.
    append(pane, {BufferUpdate::ReplaceOpenLine{3, std::nullopt}});
    EXPECT_EQ(buffer_lines(*pane.buffer()), (std::vector<std::string>{"look", "A room", "HP 90 [low]"}));
    EXPECT_EQ(pane.buffer()->total_lines(), 3u);

    auto area = tavrin_map::models::AreaId::parse("8d2b6a3e-1c4f-4f5e-9a7b-2c3d4e5f6a7b").value();
    // Calls `update` directly because the location leaves the pane in the result's `event`, for
    // its owner to handle, and `feed` passes on only the task.
    auto located = pane.update(Message::SessionEvent{SessionEvent::SetCurrentLocation{area, 42}});
    // There is nothing for the pane itself to do, so no task accompanies the event.
    EXPECT_TRUE(located.task.is_none());
    ASSERT_TRUE(located.event);
    auto* location = get_if<tavrin_ui::components::session_pane::Event::SetCurrentLocation>(*located.event);
    ASSERT_NE(location, nullptr);
    EXPECT_EQ(location->area_id, area);
    EXPECT_EQ(location->room_number, 42);
}

TEST_F(SessionPaneTest, SettingsDecideTheMapStoreAndTheKeyIsNeverLogged) {
    struct Case {
        const char* settings;  // nullptr: no file
        bool mapper;
    };
    // A missing file and a null key both leave the pane without a map store, and neither keeps it
    // from starting.
    for (auto c : {Case{nullptr, false}, Case{R"({"api_key": ""})", true}, Case{R"({"api_key": null})", false},
                   Case{R"({"api_key": "sekrit-key"})", true}}) {
        SCOPED_TRACE(c.settings ? c.settings : "no file");
        // Clears what the previous case wrote, so each one depends on its own settings alone.
        std::filesystem::remove(home.data_folder() / "settings.json");
        if (c.settings) write_file(home.data_folder() / "settings.json", c.settings);
        // Must exist before the pane starts, as the settings record is written during the start.
        LogCapture log;
        SessionPane pane = started_pane(7, "realm", "hero");
        // The pane's reader and the mapper handed to the session come from the same settings, so
        // both are present or both are absent.
        EXPECT_EQ(pane.map_reader().has_value(), c.mapper);
        EXPECT_EQ(pane.params()->mapper != nullptr, c.mapper);
        EXPECT_EQ(*pane.params()->caption, "The Hero");
        EXPECT_EQ(pane.params()->session_id, SessionId{7});
        auto messages = log.messages(session_pane::kLogTarget);
        ASSERT_FALSE(messages.empty());
        // The first record describes the settings, so that is the one searched for the key's text.
        EXPECT_EQ(messages[0].rfind("Settings: ", 0), 0u);
        EXPECT_EQ(messages[0].find("sekrit"), std::string::npos);
    }
    // A profile that does not exist still gives a started pane with parameters; only its caption
    // is empty.
    SessionPane stranger = started_pane(8, "realm", "nobody");
    EXPECT_EQ(*stranger.params()->caption, "");
}
