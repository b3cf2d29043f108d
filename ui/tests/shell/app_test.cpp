// The application on the offscreen platform: windows, their titles, themes and
// sizes, the toolbar driven by real clicks, and the end of the run.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "map/src/backends/cloud.h"
#include "test_support/src/cloud_map_standin.h"
#include "test_support/src/qt_app.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/main/app.h"
#include "ui/src/windows/tavrin_window/view.h"

namespace tavrin_ui {
namespace {

using tavrin_test::process_events_until;

// The colour the window paints behind its content (its top-left corner is bare in every kind).
QColor window_background(QWidget* window) {
    return window->grab(QRect(0, window->height() - 2, 1, 1)).toImage().pixelColor(0, 0);
}

class AppTest : public ::testing::Test {
protected:
    AppTest() { tavrin_test::qt_app(); }

    // Starts the application and waits for its first main window to be registered.
    WindowId start() {
        app.start();
        EXPECT_TRUE(process_events_until([&] { return app.state().main_windows.size() == 1; }));
        return app.state().main_windows.begin()->first;
    }

    // Opens a window through the message and waits for its registration.
    WindowId open(Message request) {
        auto before = app.window_ids();
        app.dispatch(std::move(request));
        EXPECT_TRUE(process_events_until([&] {
            auto ids = app.window_ids();
            return ids.size() > before.size() && app.state().kind(ids.back()).has_value();
        }));
        return app.window_ids().back();
    }

    windows::tavrin_window::TavrinWindowView* main_view(WindowId id) {
        return app.window(id)->findChild<windows::tavrin_window::TavrinWindowView*>();
    }

    int exits = 0;
    App app{[this] { ++exits; }};
};

TEST_F(AppTest, FirstMainWindowShowsTheExpandedToolbarOverNoActiveSessions) {
    app.start();
    // The window exists before its state is registered.
    ASSERT_EQ(app.window_ids().size(), 1u);
    QWidget* window = app.window(app.window_ids().front());
    auto* placeholder = window->findChild<QLabel*>();
    ASSERT_NE(placeholder, nullptr);
    EXPECT_EQ(placeholder->text(), "No windows open");

    ASSERT_TRUE(process_events_until([&] { return main_view(app.window_ids().front()) != nullptr; }));
    EXPECT_EQ(window->windowTitle(), "tavrin");
    EXPECT_EQ(window->size(), QSize(1024, 768));
    EXPECT_EQ(window_background(window), tavrin_theme::qt::color(tavrin_theme::tavrin::tavrin().background));

    auto* view = main_view(app.window_ids().front());
    auto* toolbar = view->toolbar();
    EXPECT_TRUE(toolbar->collapse_button()->isVisible());
    EXPECT_EQ(toolbar->collapse_button()->text(), "<");
    EXPECT_TRUE(toolbar->connect_button()->isVisible());
    EXPECT_EQ(toolbar->connect_button()->text(), "Connect");
    EXPECT_FALSE(toolbar->automations_button()->isVisible());
    EXPECT_FALSE(toolbar->map_editor_button()->isVisible());
    EXPECT_FALSE(toolbar->menu_button()->isVisible());
    EXPECT_TRUE(view->empty_text()->isVisible());
    EXPECT_EQ(view->empty_text()->text(), "no active sessions");
}

TEST_F(AppTest, ToolbarCollapsesAndExpandsOnClicks) {
    WindowId id = start();
    ASSERT_TRUE(process_events_until([&] { return main_view(id) != nullptr; }));
    auto* toolbar = main_view(id)->toolbar();

    QTest::mouseClick(toolbar->collapse_button(), Qt::LeftButton);
    ASSERT_TRUE(process_events_until([&] { return toolbar->menu_button()->isVisible(); }));
    EXPECT_FALSE(app.state().main_windows.at(id).toolbar_expanded);
    EXPECT_FALSE(toolbar->connect_button()->isVisible());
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

    const auto lighter = tavrin_theme::qt::color(tavrin_theme::tavrin::secondary_window().background);
    struct Case {
        WindowId id;
        QString title;
    };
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
    WindowId second = open(Message{Message::CreateTavrinWindow{}});
    WindowId automations = open(Message{Message::CreateScriptEditorWindow{tavrin_core::make_shared_string("dune")}});
    open(Message{Message::CreateMapEditorWindow{mapper.reader()}});

    // An editor going leaves the run as it was.
    app.window(automations)->close();
    ASSERT_TRUE(process_events_until([&] { return app.state().script_editor_windows.empty(); }));
    EXPECT_EQ(app.window(automations), nullptr);

    app.window(first)->close();
    ASSERT_TRUE(process_events_until([&] { return app.state().main_windows.size() == 1; }));
    EXPECT_EQ(exits, 0);

    app.window(second)->close();
    ASSERT_TRUE(process_events_until([&] { return exits == 1; }));
    EXPECT_EQ(app.state().map_editor_windows.size(), 1u);
}

}  // namespace
}  // namespace tavrin_ui
