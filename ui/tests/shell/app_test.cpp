// The application on the offscreen platform: windows, their titles, themes and
// sizes, the toolbar driven by real clicks, and the end of the run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "core/src/models/server.h"
#include "map/src/backends/cloud.h"
#include "map/src/mapper.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/main/app.h"
#include "ui/src/windows/script_editor_window/scripts.h"
#include "ui/src/windows/tavrin_window/view.h"

namespace tavrin_ui {
namespace {

using tavrin_test::process_events_until;

// The colour the window paints behind its content (its top-left corner is bare in every kind).
QColor window_background(QWidget* window) {
    // The grab is a single pixel at the left edge, one row above the last. In a window 768 high
    // that is y = 766, so the content must leave that spot unpainted for the background to be
    // read.
    return window->grab(QRect(0, window->height() - 2, 1, 1)).toImage().pixelColor(0, 0);
}

// gtest builds a new fixture for each test, so every test has its own App and its own exit count
// starting at 0.
class AppTest : public ::testing::Test {
protected:
    AppTest() { tavrin_test::qt_app(); }

    // Starts the application and waits for its first main window to be registered.
    WindowId start() {
        // Registration is a message handled by the event loop, so the id can be read from the
        // state only after the wait.
        app.start();
        // EXPECT is used because ASSERT returns without a value and cannot stand in a function
        // that returns an id. A timeout therefore marks the test failed but does not stop it here.
        EXPECT_TRUE(process_events_until([&] { return app.state().main_windows.size() == 1; }));
        return app.state().main_windows.begin()->first;
    }

    // Opens a window through the message and waits for its registration.
    WindowId open(Message request) {
        // The snapshot has to be taken before the dispatch. Taken later, it could already hold the
        // new window, and the wait for a longer list would never end.
        auto before = app.window_ids();
        app.dispatch(std::move(request));
        // Two things must be true: the list of windows has grown, and the state knows the kind of
        // the newest one. A window exists before it is registered, so the first alone would let a
        // test read state that is not there yet.
        EXPECT_TRUE(process_events_until([&] {
            auto ids = app.window_ids();
            return ids.size() > before.size() && app.state().kind(ids.back()).has_value();
        }));
        // Relies on window_ids() putting the newest window last.
        return app.window_ids().back();
    }

    // Gives null while the window still shows its placeholder, so tests wait on it before using
    // the result. The id must belong to an open window, because the lookup is dereferenced
    // unchecked.
    windows::tavrin_window::TavrinWindowView* main_view(WindowId id) {
        return app.window(id)->findChild<windows::tavrin_window::TavrinWindowView*>();
    }

    // Declared above app so that it is initialised before the callback that counts into it can
    // run, and is destroyed after it.
    int exits = 0;
    // The callback only counts, so the end of the run is something a test observes and the test
    // process itself carries on.
    App app{[this] { ++exits; }};
};

TEST_F(AppTest, FirstMainWindowShowsTheExpandedToolbarOverNoActiveSessions) {
    // Called on the app directly, not through the fixture's start(), which processes events until
    // the window is registered; by then the placeholder could be gone.
    app.start();
    // The window exists before its state is registered.
    ASSERT_EQ(app.window_ids().size(), 1u);
    // The same QWidget is used before and after registration: its content is replaced while the
    // window itself stays.
    QWidget* window = app.window(app.window_ids().front());
    auto* placeholder = window->findChild<QLabel*>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "No windows open");

    // From here the placeholder pointer is not used again, since the main view has taken the
    // label's place.
    ASSERT_TRUE(process_events_until([&] { return main_view(app.window_ids().front()) != nullptr; }));
    EXPECT_EQ(window->windowTitle(), "tavrin");
    EXPECT_EQ(window->size(), QSize(1024, 768));
    EXPECT_EQ(window_background(window), tavrin_theme::qt::color(tavrin_theme::tavrin::tavrin().background));

    auto* view = main_view(app.window_ids().front());
    auto* toolbar = view->toolbar();
    // isVisible() is true only when the widget and all its ancestors are shown, so these checks
    // also prove that the window itself is on screen.
    EXPECT_TRUE(toolbar->collapse_button()->isVisible());
    EXPECT_EQ(toolbar->collapse_button()->text(), "<");
    EXPECT_TRUE(toolbar->connect_button()->isVisible());
    EXPECT_EQ(toolbar->connect_button()->text(), "Connect");
    EXPECT_FALSE(toolbar->automations_button()->isVisible());
    EXPECT_FALSE(toolbar->map_editor_button()->isVisible());
    // The menu button belongs to the collapsed toolbar, so it is hidden while the toolbar is
    // expanded.
    EXPECT_FALSE(toolbar->menu_button()->isVisible());
    EXPECT_TRUE(view->empty_text()->isVisible());
    EXPECT_EQ(view->empty_text()->text(), "no active sessions");
}

TEST_F(AppTest, ToolbarCollapsesAndExpandsOnClicks) {
    WindowId id = start();
    ASSERT_TRUE(process_events_until([&] { return main_view(id) != nullptr; }));
    auto* toolbar = main_view(id)->toolbar();

    // The click goes to the real button, but its effect on the state and the widgets may come
    // through the event loop, hence the wait that follows.
    QTest::mouseClick(toolbar->collapse_button(), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return toolbar->menu_button()->isVisible(); }));
    // The state is checked as well as the widgets, so the two cannot drift apart unnoticed.
    EXPECT_FALSE(app.state().main_windows.at(id).toolbar_expanded);
    EXPECT_FALSE(toolbar->connect_button()->isVisible());
    // Takes the first label found below the toolbar, so another label placed ahead of the name
    // would break this lookup.
    auto* name = toolbar->findChild<QLabel*>();
    ASSERT_NE(name, nullptr);
    EXPECT_TRUE(name->isVisible());
    EXPECT_EQ(name->text(), "tavrin");

    QTest::mouseClick(toolbar->menu_button(), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return toolbar->connect_button()->isVisible(); }));
    EXPECT_TRUE(app.state().main_windows.at(id).toolbar_expanded);
    EXPECT_FALSE(toolbar->menu_button()->isVisible());
}

TEST_F(AppTest, EditorWindowsGetTheirTitleSizeAndLighterTheme) {
    tavrin_test::CloudMapStandin standin;
    tavrin_map::mapper::Mapper mapper(
        std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin.base_url(), "key"));
    start();
    WindowId automations = open(Message{Message::CreateScriptEditorWindow{tavrin_core::make_shared_string("dune")}});
    WindowId map = open(Message{Message::CreateMapEditorWindow{mapper.reader()}});

    // Both editors take the secondary theme, not the main window's.
    const auto lighter = tavrin_theme::qt::color(tavrin_theme::tavrin::secondary_window().background);
    struct Case {
        WindowId id;
        QString title;
    };
    // Only the automation editor adds its server's name to the title; the map editor carries the
    // bare program name.
    for (const auto& [id, title] : {Case{automations, "tavrin automations - dune"}, Case{map, "tavrin"}}) {
        QWidget* window = app.window(id);
        EXPECT_EQ(window->windowTitle(), title);
        EXPECT_EQ(window->size(), QSize(1024, 768));
        EXPECT_EQ(window->minimumSize(), QSize(600, 400));
        EXPECT_EQ(window_background(window), lighter);
    }
}

TEST_F(AppTest, ClosingTheLastMainWindowEndsTheRunWhateverEditorsAreOpen) {
    tavrin_test::CloudMapStandin standin;
    tavrin_map::mapper::Mapper mapper(
        std::make_shared<tavrin_map::backends::cloud::CloudMapper>(standin.base_url(), "key"));
    WindowId first = start();
    // Two main windows are needed to tell "a main window closed" from "the last main window
    // closed".
    WindowId second = open(Message{Message::CreateTavrinWindow{}});
    WindowId automations = open(Message{Message::CreateScriptEditorWindow{tavrin_core::make_shared_string("dune")}});
    open(Message{Message::CreateMapEditorWindow{mapper.reader()}});

    // An editor going leaves the run as it was.
    app.window(automations)->close();
    // The registry empties once the close has been handled; the window lookup then gives null for
    // the old id.
    ASSERT_TRUE(process_events_until([&] { return app.state().script_editor_windows.empty(); }));
    EXPECT_EQ(app.window(automations), nullptr);

    app.window(first)->close();
    ASSERT_TRUE(process_events_until([&] { return app.state().main_windows.size() == 1; }));
    // One main window is still registered at this point, so the exit callback must not have run.
    EXPECT_EQ(exits, 0);

    app.window(second)->close();
    ASSERT_TRUE(process_events_until([&] { return exits == 1; }));
    // The map editor was never closed and is still registered, which shows that open editors do
    // not hold the run back.
    EXPECT_EQ(app.state().map_editor_windows.size(), 1u);
}

// Each alias's pattern as the files hold it: "a0:B a2:p2".
std::string alias_files() {
    // Reads the files back from disk through the editor's own loader, so it shows what was really
    // written and not what the editor has in memory.
    std::string files;
    for (const auto& [name, script] : windows::script_editor_window::load_script_tree("srv").scripts) {
        // Throws if a script is not an alias, so this helper suits only servers whose script tree
        // holds nothing else.
        const auto& alias = std::get<windows::script_editor_window::Script::Alias>(script.value);
        // The first entry gets no leading space. Aliases a0 with p0 and a1 with p1 give "a0:p0
        // a1:p1".
        files += (files.empty() ? "" : " ") + name + ":" + alias.definition.pattern;
    }
    return files;
}

// The app started with its main window and an automation editor of "srv" that
// has loaded `aliases` definitions: the main window's id and the editor's.
std::pair<WindowId, WindowId> open_editor(App& app, size_t aliases) {
    // Failed waits are only recorded here, because the function returns a value. Callers check
    // HasFailure() straight after and give up before they use the ids.
    app.start();
    EXPECT_TRUE(process_events_until([&] { return app.state().main_windows.size() == 1; }));
    const WindowId main = app.state().main_windows.begin()->first;
    app.dispatch(Message{Message::CreateScriptEditorWindow{tavrin_core::make_shared_string("srv")}});
    EXPECT_TRUE(process_events_until([&] {
        const auto& editors = app.state().script_editor_windows;
        // The editor can be registered before its scripts are loaded, so the count is awaited too.
        // A caller that passes the wrong count makes this time out.
        return !editors.empty() && editors.begin()->second.scripts->scripts.size() == aliases;
    }));
    return {main, app.state().script_editor_windows.begin()->first};
}

// Plain TEST and not the fixture, since each case needs a fresh home folder and a fresh App inside
// the loop.
TEST(AppWrites, EveryPressBeforeAWindowClosesIsWrittenOrTold) {
    namespace se = windows::script_editor_window;
    using M = se::Message;
    struct Case {
        const char* what;
        // The two flags say which windows are closed while writes are pending. When both are set,
        // the editor is closed first.
        bool editor_closed;
        bool main_closed;
        // A new alias under a taken name, pressed last: it cannot be written.
        bool refused;
    };
    const Case cases[] = {
        {"the editor closed", true, false, false},
        {"the main window closed", false, true, false},
        {"the editor, then the main window closed", true, true, false},
        {"a press refused after both closed", true, true, true},
        {"a press refused after the editor closed, then the main window closed", true, false, true},
    };
    tavrin_test::qt_app();
    for (const Case& c : cases) {
        // Declared before the App so that it is destroyed after it: the folder outlives everything
        // that may still write to it.
        tavrin_test::TempHome home;
        ASSERT_TRUE(tavrin_core::models::server::create_server("srv", {"h", 1}));
        // Written before the app starts, so the editor finds exactly the three aliases that
        // open_editor waits for.
        tavrin_test::write_file(home.data_folder() / "srv" / "aliases" / "aliases.json",
                                R"({"a0": {"pattern": "p0"}, "a1": {"pattern": "p1"}, "a2": {"pattern": "p2"}})");
        // Filled inside the exit callback, so it holds the files as they were when the run ended.
        // A write that landed later would not show up in it.
        std::optional<std::string> files_at_exit;
        App app([&] { files_at_exit = alias_files(); });
        const auto [main, editor] = open_editor(app, 3);
        if (HasFailure()) return;
        // This reference is read again after the editor was closed in the refused cases, so it
        // depends on the state's entry staying in place while a press is unsettled.
        const se::ScriptEditorWindow& state = app.state().script_editor_windows.at(editor);
        // Sends the message as the editor's widgets would, without waiting for events, so the
        // presses pile up behind the first write.
        auto press = [&](M msg) { app.dispatch(Message{Message::ScriptEditorWindowMessage{editor, std::move(msg)}}); };
        auto pick = [&](const std::string& name) {
            // Passes the script as the state holds it at this moment; at() throws if the name has
            // not been loaded.
            press(M{M::ScriptSelected{std::nullopt, name, state.scripts->scripts.at(name)}});
        };

        // One write under way, the others pressed meanwhile, in this order.
        pick("a0");
        // The same alias is saved twice, first as A and then as B. The order must be kept, or the
        // file would end with A.
        press(M{M::SetAliasPattern{"A"}});
        press(M{M::SaveScript{}});
        press(M{M::SetAliasPattern{"B"}});
        press(M{M::SaveScript{}});
        // After the delete, a1 must be missing from the files.
        pick("a1");
        press(M{M::DeleteScript{}});
        // The loop variable is a copy because the elements of an initializer list are const and
        // could not be moved from.
        for (M msg : {M{M::AddAlias{}}, M{M::SetScriptName{"n"}}, M{M::SetAliasPattern{"N"}}, M{M::SaveScript{}}})
            press(std::move(msg));
        if (c.refused) {
            // The name a2 already belongs to a loaded alias, so this save is refused and a2 must
            // keep p2, not take X.
            for (M msg : {M{M::AddAlias{}}, M{M::SetScriptName{"a2"}}, M{M::SetAliasPattern{"X"}}, M{M::SaveScript{}}})
                press(std::move(msg));
        }
        // Guards the test itself: with nothing pending, the closes below would prove nothing.
        ASSERT_TRUE(app.state().writes_pending(editor)) << c.what;
        if (c.editor_closed) app.window(editor)->close();
        if (c.main_closed) app.window(main)->close();

        // Traced from the presses: a0 goes from p0 to A to B, a1 is deleted, a2 is untouched and n
        // is added with N.
        const std::string all_written = "a0:B a2:p2 n:N";
        if (c.refused) {
            // Shown again, telling which press was not written; the run waits for it.
            ASSERT_TRUE(process_events_until([&] { return app.window(editor) != nullptr; })) << c.what;
            EXPECT_TRUE(app.window(editor)->isVisible()) << c.what;
            EXPECT_EQ(std::get<se::Pane::Editor>(state.pane.value).name_error, "Name already in use") << c.what;
            // The refused press must not take the earlier ones with it, so those are all on disk
            // already.
            EXPECT_EQ(alias_files(), all_written) << c.what;
            EXPECT_FALSE(files_at_exit) << c.what;
            // Told: closing it, or now the last main window, ends the run.
            app.window(c.main_closed ? editor : main)->close();
        }
        // A refused case ends here as well, because the window just closed was the last thing the
        // run waited for.
        if (c.main_closed || c.refused) {
            ASSERT_TRUE(process_events_until([&] { return files_at_exit.has_value(); })) << c.what;
            EXPECT_EQ(*files_at_exit, all_written) << c.what;
        } else {
            // Only the editor was closed and the main window is still open, so there is no exit to
            // wait for. The editor's entry leaving the state is the sign that its writes are done.
            ASSERT_TRUE(process_events_until([&] { return app.state().script_editor_windows.empty(); })) << c.what;
            EXPECT_EQ(alias_files(), all_written) << c.what;
            EXPECT_EQ(app.window(editor), nullptr) << c.what;
        }
    }
}

TEST(AppWrites, AFileChangedOnDiskIsToldWithWhatThePlayerCanDoThere) {
    namespace se = windows::script_editor_window;
    using M = se::Message;
    struct Case {
        bool main_closed;  // else the editor was closed, and comes back to tell
        const char* then;
    };
    const Case cases[] = {
        {false, "reopen the editor to pick up the change"},
        {true,
         "no main window is left to reopen the editor from: copy what you want to keep from this window before you "
         "close it"},
    };
    tavrin_test::qt_app();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.main_closed ? "the main window closed" : "the editor closed");
        tavrin_test::TempHome home;
        ASSERT_TRUE(tavrin_core::models::server::create_server("srv", {"h", 1}));
        // Used both to change the file behind the editor's back and to check it afterwards.
        const auto aliases = home.data_folder() / "srv" / "aliases" / "aliases.json";
        tavrin_test::write_file(aliases, R"({"a0": {"pattern": "p0"}})");
        bool ended = false;
        App app([&] { ended = true; });
        const auto [main, editor] = open_editor(app, 1);
        if (HasFailure()) return;
        const se::ScriptEditorWindow& state = app.state().script_editor_windows.at(editor);
        const std::string by_hand = R"({"a0": {"pattern": "by hand"}})";
        // The file changes after the editor has read it and before the save, which is the conflict
        // under test.
        tavrin_test::write_file(aliases, by_hand);

        for (M msg : {M{M::ScriptSelected{std::nullopt, "a0", state.scripts->scripts.at("a0")}},
                      M{M::SetAliasPattern{"A"}}, M{M::SaveScript{}}})
            app.dispatch(Message{Message::ScriptEditorWindowMessage{editor, std::move(msg)}});
        // Checked before closing, so that the close really meets an unfinished write.
        ASSERT_TRUE(app.state().writes_pending(editor));
        app.window(c.main_closed ? main : editor)->close();

        // Where the main window was closed, the editor never went away and the error is what is
        // awaited. Where the editor was closed, it must also exist and be visible again. The null
        // check comes first because the lookup gives null for a closed window.
        ASSERT_TRUE(process_events_until([&] {
            return app.window(editor) && app.window(editor)->isVisible() &&
                   std::get<se::Pane::Editor>(state.pane.value).name_error.has_value();
        }));
        EXPECT_EQ(std::get<se::Pane::Editor>(state.pane.value).name_error,
                  "Failed to save: aliases.json for server 'srv' was changed outside this editor window after it was "
                  "read, so nothing was saved; " +
                      std::string(c.then));
        // The hand-made text must survive byte for byte: the refused save may not overwrite it or
        // merge into it.
        EXPECT_EQ(tavrin_test::read_file(aliases), by_hand);
        // Even with no main window left, the run goes on until the player has been told.
        EXPECT_FALSE(ended);
        // Closes whichever window was not closed before. That ends the run in both cases, although
        // the editor is still open in the first.
        app.window(c.main_closed ? editor : main)->close();
        ASSERT_TRUE(process_events_until([&] { return ended; }));
    }
}

}  // namespace
}  // namespace tavrin_ui
