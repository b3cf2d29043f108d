// The main window's dialog and panes as plain state: panes created from the
// dialog's Connect, messages and session events routed by session id, the active
// pane, and the toolbar's requests. No session is started here.

#include "ui/src/windows/tavrin_window/tavrin_window.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/src/tagged_union.h"
#include "test_support/src/gui_task.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"
#include "ui/src/main/tavrin.h"

namespace {

using namespace tavrin_ui::windows::tavrin_window;
namespace connect = tavrin_ui::modal::connect;
using tavrin_core::get_if;
using tavrin_core::session::SessionId;

// Passed to LogCapture::messages by the tests below. They compare the returned list whole, so an
// extra line logged under this target fails a test just as a missing one does.
constexpr const char* kTarget = "tavrin_ui::windows::tavrin_window";

// Builds the event the dialog sends up, not a message to the dialog, so a test reaches the
// window's connect handling without going through the dialog's own update.
Message connect_event(const std::string& server, const std::string& profile) {
    return Message{Message::ModalEvent{tavrin_ui::modal::Event::Connect{connect::Event::Connect{server, profile}}}};
}

// The id is taken as given and may belong to a pane that has been closed; the tests of dropped
// messages depend on that.
Message pane_message(uint32_t id, session_pane::Message msg) {
    return Message{Message::SessionPaneUserAction{SessionId{id}, std::move(msg)}};
}

// Keeps the order of session_panes, so comparing the result checks the order of the panes as well
// as which ones are left.
std::vector<uint32_t> pane_ids(const TavrinWindow& window) {
    std::vector<uint32_t> ids;
    for (const auto& pane : window.session_panes) ids.push_back(pane.session_id().value);
    return ids;
}

// The reference points into window.session_panes, so look the pane up again after an update that
// opens or closes one. An unknown id throws, which gtest reports as a failure of the running test.
const session_pane::SessionPane& pane(const TavrinWindow& window, uint32_t id) {
    for (const auto& p : window.session_panes)
        if (p.session_id().value == id) return p;
    throw std::runtime_error("no pane");
}

// Each test gets a new fixture, which is why pane ids can be expected to start at 0. home is
// declared before window, so the temporary home exists before the window is built and is removed
// after it is destroyed.
struct RoutingTest : ::testing::Test {
    tavrin_test::TempHome home;
    TavrinWindow window;

    // Connects `count` panes of server "mud" through the dialog; each pane's parameters are read.
    void connect_panes(int count) {
        // i only makes the profile names differ. The window hands out the ids, so a second call
        // starts again at "hero0" but its pane gets the next free id.
        for (int i = 0; i < count; ++i) {
            window.update(Message{Message::ToolbarAction{tavrin_ui::toolbar::Message::ConnectPressed}});
            auto opened = window.update(connect_event("mud", "hero" + std::to_string(i)));
            // run_task returns the messages the task produced, and nothing delivers them unless
            // they are fed back here. Until that happens a pane has not read its settings and
            // cannot tell whether it has a map.
            for (Message& read : tavrin_test::run_task(std::move(opened.task))) window.update(std::move(read));
        }
    }
};

TEST_F(RoutingTest, TheDialogsConnectCreatesAnActivePaneAndClosesTheDialog) {
    auto open = window.update(Message{Message::ToolbarAction{tavrin_ui::toolbar::Message::ConnectPressed}});
    ASSERT_TRUE(window.modal);
    auto first = tavrin_test::run_task(std::move(open.task));
    ASSERT_EQ(first.size(), 1u) << "the fresh dialog lists the servers";
    ASSERT_TRUE(std::holds_alternative<Message::ModalMessage>(first[0].value));

    // Capturing starts once the dialog is open, so the list compared below holds only what the
    // connect itself logs.
    tavrin_test::LogCapture log;
    // The dialog's Connect event is handled at once, inside the same update.
    auto out = window.update(Message{
        Message::ModalMessage{tavrin_ui::modal::Message::Connect{connect::Message::ConnectProfile{"alpha", "hero"}}}});
    // The connect is settled inside the window; nothing is asked of the application.
    EXPECT_FALSE(out.event);
    EXPECT_FALSE(window.modal);
    EXPECT_EQ(pane_ids(window), (std::vector<uint32_t>{0}));
    EXPECT_EQ(window.active_session, SessionId{0});
    EXPECT_FALSE(window.toolbar_expanded);
    EXPECT_EQ(pane(window, 0).server_name(), "alpha");
    EXPECT_EQ(tavrin_test::focused_widgets(out.task), (std::vector<std::string>{pane(window, 0).input_id().name()}));
    EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"Connect requested for hero on alpha"}));

    // With the dialog gone, its late results are dropped.
    auto late = window.update(Message{
        Message::ModalMessage{tavrin_ui::modal::Message::Connect{connect::Message::ConnectProfile{"alpha", "hero"}}}});
    // This is the same message that created a pane above. With no dialog to take it, it yields no
    // task and the pane count stays at 1.
    EXPECT_TRUE(late.task.is_none());
    EXPECT_EQ(window.session_panes.size(), 1u);
}

TEST_F(RoutingTest, TheOverlayAndTheDialogsCloseRequestCloseIt) {
    for (auto close :
         {Message{Message::CloseModal{}},
          Message{Message::ModalMessage{tavrin_ui::modal::Message::Connect{connect::Message::CloseRequested{}}}}}) {
        // The dialog is opened anew on each pass, because the pass before has closed it.
        window.update(Message{Message::ToolbarAction{tavrin_ui::toolbar::Message::ConnectPressed}});
        ASSERT_TRUE(window.modal);
        window.update(std::move(close));
        EXPECT_FALSE(window.modal);
    }
}

// Closing pane 0 leaves the list empty, so an id derived from the number of panes would be 0
// again. The expected 1 shows that the count goes on, and a late message for session 0 therefore
// cannot reach the newer pane.
TEST_F(RoutingTest, IdsAreNeverReused) {
    connect_panes(1);
    window.update(pane_message(0, session_pane::Message::Close{}));
    connect_panes(1);
    EXPECT_EQ(pane_ids(window), (std::vector<uint32_t>{1}));
    EXPECT_EQ(window.active_session, SessionId{1});
}

TEST_F(RoutingTest, ClosingTheActivePaneActivatesTheFirstRemainingOne) {
    connect_panes(3);
    // After three connects the newest pane, 2, is active. Activating 1 puts the active pane in the
    // middle, so its closing can tell the first remaining pane from a neighbour or the newest.
    window.update(pane_message(1, session_pane::Message::Activate{}));
    EXPECT_EQ(window.active_session, SessionId{1});

    tavrin_test::LogCapture log;
    auto closed = window.update(pane_message(1, session_pane::Message::Close{}));
    EXPECT_EQ(pane_ids(window), (std::vector<uint32_t>{0, 2}));
    EXPECT_EQ(window.active_session, SessionId{0});
    // Activation brings the keyboard along: the task returned by the close focuses the input line
    // of pane 0.
    EXPECT_EQ(tavrin_test::focused_widgets(closed.task), (std::vector<std::string>{pane(window, 0).input_id().name()}));
    EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"Closing session with id: 1"}));

    // Closing one that is not active keeps the active one.
    auto other = window.update(pane_message(2, session_pane::Message::Close{}));
    // No task means that the focus is left where it is.
    EXPECT_TRUE(other.task.is_none());
    EXPECT_EQ(window.active_session, SessionId{0});

    window.update(pane_message(0, session_pane::Message::Close{}));
    EXPECT_TRUE(window.session_panes.empty());
    EXPECT_FALSE(window.active_session);
}

TEST_F(RoutingTest, MessagesAndEventsForAClosedPaneAreLoggedAndDropped) {
    // Two panes, so that after one closes there is a live pane left that a misrouted message could
    // wrongly reach.
    connect_panes(2);
    window.update(pane_message(0, session_pane::Message::Close{}));
    tavrin_test::LogCapture log;
    auto msg = window.update(pane_message(0, session_pane::Message::Reconnect{}));
    auto event =
        window.update(Message{Message::SessionEvent{{SessionId{0}, tavrin_core::session::SessionEvent::Connected{}}}});
    EXPECT_TRUE(msg.task.is_none());
    EXPECT_TRUE(event.task.is_none());
    EXPECT_EQ(log.messages(kTarget),
              (std::vector<std::string>{"Received SessionPaneUserAction for unknown session_id: 0",
                                        "Received SessionEvent for unknown session_id: 0"}));
    EXPECT_EQ(pane_ids(window), (std::vector<uint32_t>{1}));

    // A live pane gets its event.
    window.update(Message{Message::SessionEvent{{SessionId{1}, tavrin_core::session::SessionEvent::Connected{}}}});
    EXPECT_TRUE(pane(window, 1).connected());
}

// The session's location goes up in the same update, with no message posted on the way.
TEST_F(RoutingTest, APanesLocationGoesUpAsAnEvent) {
    connect_panes(1);
    // Any well-formed id will do; the test only checks that the same value comes out in the event.
    auto area = tavrin_map::models::AreaId::parse("7d0d4f3a-8a55-4b55-9f0f-1f3c3a1b2c3d");
    ASSERT_TRUE(area);
    auto out = window.update(Message{
        Message::SessionEvent{{SessionId{0}, tavrin_core::session::SessionEvent::SetCurrentLocation{*area, 42}}}});
    EXPECT_TRUE(out.task.is_none());
    ASSERT_TRUE(out.event);
    auto* moved = get_if<Event::SetCurrentLocation>(*out.event);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->area_id, *area);
    EXPECT_EQ(moved->room_number, 42);
}

TEST_F(RoutingTest, ToolbarRequestsNeedAnActivePaneAndTheMapEditorAMapStore) {
    using tavrin_ui::toolbar::Message::AutomationsPressed;
    using tavrin_ui::toolbar::Message::MapEditorPressed;
    auto press = [&](tavrin_ui::toolbar::Message m) { return window.update(Message{Message::ToolbarAction{m}}); };
    {
        // The block limits this capture to the two presses made without a pane.
        tavrin_test::LogCapture log;
        EXPECT_FALSE(press(AutomationsPressed).event);
        EXPECT_FALSE(press(MapEditorPressed).event);
        EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"AutomationsPressed ignored - no active session",
                                                                   "MapEditorPressed ignored - no active session"}));
    }

    connect_panes(1);  // no settings file: no API key, no map store
    auto automations = press(AutomationsPressed);
    ASSERT_TRUE(automations.event);
    auto* editor = get_if<Event::OpenScriptEditor>(*automations.event);
    ASSERT_TRUE(editor);
    EXPECT_EQ(*editor->server_name, "mud");
    EXPECT_FALSE(press(MapEditorPressed).event);

    // The press on pane 0 opened no editor but left this flag set, which is how the window records
    // the reason.
    EXPECT_TRUE(window.map_needs_api_key);

    // The file has to exist before the second pane's task runs further down, since that is when
    // the settings are read. Pane 0 has already read its own and is not changed by it.
    tavrin_test::write_file(home.data_folder() / "settings.json", "{\"api_key\": \"\"}");
    // Before its settings are read a pane cannot tell whether it has a map: the
    // press does nothing rather than say the key is missing.
    window.update(Message{Message::ToolbarAction{tavrin_ui::toolbar::Message::ConnectPressed}});
    // The task is kept instead of run, which holds the new, now active pane in the state before
    // its settings are known.
    auto reading = window.update(connect_event("mud", "hero1")).task;
    EXPECT_FALSE(press(MapEditorPressed).event);
    EXPECT_FALSE(window.map_needs_api_key);
    // The script editor needs only the pane's server name, so it opens without waiting for the
    // settings.
    EXPECT_TRUE(press(AutomationsPressed).event);
    for (Message& read : tavrin_test::run_task(std::move(reading))) window.update(std::move(read));
    ASSERT_TRUE(pane(window, 1).map_reader());
    auto map = press(MapEditorPressed);
    ASSERT_TRUE(map.event);
    ASSERT_TRUE(get_if<Event::OpenMapEditor>(*map.event));

    // An active id that no pane has.
    window.active_session = SessionId{99};
    tavrin_test::LogCapture log;
    EXPECT_FALSE(press(AutomationsPressed).event);
    EXPECT_FALSE(press(MapEditorPressed).event);
    EXPECT_EQ(log.messages(kTarget), (std::vector<std::string>{"Active session ID 99 not found in session panes",
                                                               "Active session ID 99 not found in session panes"}));
}

TEST_F(RoutingTest, EveryPaneHasTwoStreamsThatGoWithIt) {
    connect_panes(2);
    auto identities = [&] {
        std::vector<std::string> out;
        // Held in a local so that the subscription outlives the loop over its entries.
        auto subscription = window.subscription();
        for (const auto& entry : subscription.entries()) out.push_back(entry.identity);
        return out;
    };
    auto both = identities();
    ASSERT_EQ(both.size(), 4u);
    // Entries are grouped by kind, not by pane: both session streams come first, then both widget
    // streams, so pane 1 owns indexes 1 and 3.
    EXPECT_TRUE(both[0].starts_with("session/0"));
    EXPECT_TRUE(both[1].starts_with("session/1"));
    EXPECT_TRUE(both[2].starts_with("widgets/0/"));
    EXPECT_TRUE(both[3].starts_with("widgets/1/"));
    window.update(pane_message(0, session_pane::Message::Close{}));
    auto left = identities();
    // Whole identities are compared, not just prefixes: closing pane 0 must leave those of pane 1
    // exactly as they were.
    EXPECT_EQ(left, (std::vector<std::string>{both[1], both[3]}));
}

}  // namespace

namespace {

TEST(ReloadBroadcast, ReachesEveryPaneOfThatServerInEveryMainWindow) {
    tavrin_test::TempHome home;
    tavrin_ui::Tavrin app;
    app.update(tavrin_ui::Message{tavrin_ui::Message::NewTavrinWindow{tavrin_ui::WindowId(1)}});
    app.update(tavrin_ui::Message{tavrin_ui::Message::NewTavrinWindow{tavrin_ui::WindowId(2)}});
    // The panes are opened directly on the windows and the results are dropped, so no settings are
    // read here. Ids run on across the windows of one application, which makes the first pane of
    // the second window 2, not 0.
    app.main_windows.at(tavrin_ui::WindowId(1)).open_session_pane("dune", "a");  // 0
    app.main_windows.at(tavrin_ui::WindowId(1)).open_session_pane("moor", "b");  // 1
    app.main_windows.at(tavrin_ui::WindowId(2)).open_session_pane("dune", "c");  // 2

    auto task = app.reload_sessions_of("dune");
    std::vector<std::pair<uint64_t, uint32_t>> reloads;
    // The actions are inspected, not run. std::get throws on any other kind of action or message,
    // so an unexpected one fails the test instead of being skipped.
    for (auto& action : task.actions()) {
        auto& msg = std::get<gui::task_action::Yield<tavrin_ui::Message>>(action).msg;
        auto& routed = std::get<tavrin_ui::Message::TavrinWindowMessage>(msg.value);
        auto& to_pane = std::get<Message::SessionPaneUserAction>(routed.msg.value);
        EXPECT_TRUE(std::holds_alternative<session_pane::Message::Reload>(to_pane.msg.value));
        reloads.emplace_back(routed.id.value(), to_pane.session_id.value);
    }
    // Each pair is a window id and a pane id. Pane 1 belongs to "moor" and is left out, while the
    // "dune" panes 0 and 2 are each reached through their own window.
    EXPECT_EQ(reloads, (std::vector<std::pair<uint64_t, uint32_t>>{{1, 0}, {2, 2}}));
    // Server names are matched exactly.
    EXPECT_TRUE(app.reload_sessions_of("Dune").is_none());
}

}  // namespace
