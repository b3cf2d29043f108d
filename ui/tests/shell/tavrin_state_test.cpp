// The application's state and update without widgets: registries, routing of
// window messages, the shared session ids, titles and themes.
#include <gtest/gtest.h>

#include "test_support/src/log_capture.h"
#include "theme/src/tavrin.h"
#include "ui/src/main/tavrin.h"

namespace tavrin_ui {
namespace {

namespace tw = windows::tavrin_window;
namespace se = windows::script_editor_window;
namespace me = windows::map_editor_window;

// Flips toolbar_expanded, which gives the tests a visible effect by which to see where a message
// arrived.
const tw::Message kToggle{tw::Message::ToolbarAction{toolbar::Message::ToggleExpand}};

TEST(TavrinState, InitOpensOneMainWindowThatRegistersWhenItExists) {
    // init() opens nothing itself. It returns an empty state and a task describing the window to
    // open.
    auto [state, task] = Tavrin::init();
    EXPECT_TRUE(state.main_windows.empty() && state.script_editor_windows.empty() && state.map_editor_windows.empty());
    ASSERT_EQ(task.actions().size(), 1u);
    auto& open = std::get<gui::task_action::OpenWindow<Message>>(task.actions().front());
    EXPECT_EQ(open.settings.width, 1024);
    EXPECT_EQ(open.settings.height, 768);
    // Main windows set no minimum size, unlike the editors.
    EXPECT_FALSE(open.settings.min_size);

    // Plays the part of the shell: `opened` turns the id of a created window into the message that
    // registers it. The id 7 is arbitrary, which shows that the state takes the id it is given.
    Message registered = open.opened(WindowId(7));
    ASSERT_TRUE(std::holds_alternative<Message::NewTavrinWindow>(registered.value));
    // Registering asks for no further work.
    EXPECT_TRUE(state.update(std::move(registered)).is_none());
    ASSERT_TRUE(state.main_windows.contains(WindowId(7)));
    EXPECT_TRUE(state.main_windows.at(WindowId(7)).toolbar_expanded);
    EXPECT_FALSE(state.main_windows.at(WindowId(7)).active_session);
}

TEST(TavrinState, MessagesForUnknownWindowsWarnAndAreDropped) {
    Tavrin state;
    // Makes id 2 a known window of the wrong kind for the main window and map messages below.
    state.update(Message{Message::NewScriptEditorWindow{WindowId(2), tavrin_core::make_shared_string("dune")}});
    // Started after the registration, so only what the stray messages log is compared.
    tavrin_test::LogCapture log;
    // Each kind of window message, to an id its registry does not hold.
    std::vector<Message> stray;
    stray.push_back(Message{Message::TavrinWindowMessage{WindowId(2), kToggle}});
    // Id 9 is in no registry at all, while id 2 is merely in a different one. Both must be treated
    // alike.
    stray.push_back(Message{Message::ScriptEditorWindowMessage{WindowId(9), se::Message{se::Message::AddAlias{}}}});
    stray.push_back(Message{Message::MapEditorWindowMessage{
        WindowId(2), me::Message{me::Message::SetCurrentLocation{tavrin_map::models::AreaId{}, 3}}}});
    for (auto& msg : stray) EXPECT_TRUE(state.update(std::move(msg)).is_none());

    EXPECT_EQ(log.messages("tavrin_ui"), (std::vector<std::string>{"Received message for unknown window index: 2",
                                                                   "Received message for unknown window index: 9",
                                                                   "Received message for unknown window index: 2"}));
    for (const auto& record : log.records()) EXPECT_EQ(record.level, "warning");
    // A stray message must not create an entry for the id it names.
    EXPECT_TRUE(state.main_windows.empty());
}

TEST(TavrinState, ClosingRemovesTheWindowAndTheLastMainWindowExits) {
    Tavrin state;
    state.update(Message{Message::NewTavrinWindow{WindowId(1)}});
    state.update(Message{Message::NewTavrinWindow{WindowId(2)}});
    state.update(Message{Message::NewScriptEditorWindow{WindowId(3), tavrin_core::make_shared_string("dune")}});

    // Closing an id that was never registered does nothing. In particular it must not count as
    // closing a main window.
    EXPECT_TRUE(state.update(Message{Message::CloseWindow{WindowId(40)}}).is_none());
    EXPECT_TRUE(state.update(Message{Message::CloseWindow{WindowId(3)}}).is_none());
    EXPECT_FALSE(state.kind(WindowId(3)));
    // Window 2 is still open, so no exit is asked for.
    EXPECT_TRUE(state.update(Message{Message::CloseWindow{WindowId(1)}}).is_none());

    // No main window remains after this. The update only returns an Exit action; carrying it out
    // is left to whoever runs the task, so the test can inspect it.
    auto last = state.update(Message{Message::CloseWindow{WindowId(2)}});
    ASSERT_EQ(last.actions().size(), 1u);
    EXPECT_TRUE(std::holds_alternative<gui::task_action::Exit>(last.actions().front()));
}

TEST(TavrinState, MainWindowMessagesReachTheirWindowOnly) {
    Tavrin state;
    state.update(Message{Message::NewTavrinWindow{WindowId(1)}});
    state.update(Message{Message::NewTavrinWindow{WindowId(2)}});
    // Two windows are registered and one is toggled, so both a lost message and one sent to every
    // window would show.
    state.update(Message{Message::TavrinWindowMessage{WindowId(2), kToggle}});
    EXPECT_TRUE(state.main_windows.at(WindowId(1)).toolbar_expanded);
    EXPECT_FALSE(state.main_windows.at(WindowId(2)).toolbar_expanded);
}

TEST(TavrinState, SessionIdsComeFromOneCounterForEveryMainWindow) {
    Tavrin state;
    state.update(Message{Message::NewTavrinWindow{WindowId(1)}});
    state.update(Message{Message::NewTavrinWindow{WindowId(2)}});
    // Each window has its own handle, but all of them draw on one count, so ids are unique across
    // windows.
    auto& first = state.main_windows.at(WindowId(1)).next_session_id;
    auto& second = state.main_windows.at(WindowId(2)).next_session_id;
    // Taking in turn from the two windows gives 0, 1, 2. Separate counters would give 0, 0, 1.
    EXPECT_EQ(first.take().value, 0u);
    EXPECT_EQ(second.take().value, 1u);
    EXPECT_EQ(first.take().value, 2u);
    // A window registered later continues the count.
    state.update(Message{Message::NewTavrinWindow{WindowId(3)}});
    // peek() reads the next id without using it up: three have been taken, so it is 3.
    EXPECT_EQ(state.main_windows.at(WindowId(3)).next_session_id.peek().value, 3u);
}

TEST(TavrinState, TitleAndThemeFollowTheWindowKind) {
    Tavrin state;
    state.update(Message{Message::NewTavrinWindow{WindowId(1)}});
    state.update(Message{Message::NewScriptEditorWindow{WindowId(2), tavrin_core::make_shared_string("dune")}});
    const auto main_theme = tavrin_theme::tavrin::tavrin();
    const auto other_theme = tavrin_theme::tavrin::secondary_window();
    struct Case {
        WindowId id;
        std::string title;
        tavrin_theme::Color background;
    };
    // The last case is an id nobody registered: it gets the plain title and the secondary theme,
    // not the main one.
    for (const auto& c : {Case{WindowId(1), "tavrin", main_theme.background},
                          Case{WindowId(2), "tavrin automations - dune", other_theme.background},
                          Case{WindowId(5), "tavrin", other_theme.background}}) {
        EXPECT_EQ(state.title(c.id), c.title);
        EXPECT_EQ(state.theme(c.id).background, c.background);
    }
    // The pair is width, then height.
    EXPECT_EQ(window_settings(WindowKind::ScriptEditor).min_size, (std::pair{600, 400}));
    EXPECT_EQ(window_settings(WindowKind::MapEditor).min_size, (std::pair{600, 400}));
}

}  // namespace
}  // namespace tavrin_ui
