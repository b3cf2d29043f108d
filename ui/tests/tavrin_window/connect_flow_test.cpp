// A player's first connect, end to end on a real main window: the toolbar opens
// the dialog, a server and a profile are made by typing, the profile's Connect
// creates a pane whose session connects to a local server and sends the text.
// Then the keyboard among the dialog and the panes, and the pane the toolbar's
// editors open for.

#include <gtest/gtest.h>

#include <initializer_list>
#include <memory>

#include "core/src/models/hotkeys.h"
#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/session.h"
#include "platform/gui/src/runtime.h"
#include "platform/gui/src/ui_thread.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"
#include "theme/src/qt.h"
#include "theme/src/tavrin.h"
#include "ui/src/components/session_pane/view.h"
#include "ui/src/modal/view.h"
#include "ui/src/windows/tavrin_window/view.h"
#include "ui/tests/modal/find_widgets.h"

namespace {

using namespace tavrin_ui::windows::tavrin_window;
namespace widgets = tavrin_test::widgets;
using tavrin_test::process_events_until;

// A main window as the application drives it; what it asks of the application is kept.
struct MainWindow {
    TavrinWindow window;
    std::vector<Event> events;
    std::unique_ptr<QWidget> top;
    TavrinWindowView* view = nullptr;
    gui::Runtime<Message> runtime{{
        .update =
            [this](Message msg) {
                auto update = window.update(std::move(msg));
                if (update.event) events.push_back(std::move(*update.event));
                return std::move(update.task);
            },
        .subscription = [this] { return window.subscription(); },
        .sync_views = [this] { view->sync(window); },
        .open_window = {},
        .exit = {},
    }};

    MainWindow() {
        tavrin_test::qt_app();
        auto theme = tavrin_theme::tavrin::tavrin();
        top = std::make_unique<QWidget>();
        tavrin_theme::qt::apply_window(top.get(), theme);
        view = new TavrinWindowView(theme, runtime.sender(), top.get());
        top->resize(1024, 768);
        view->resize(1024, 768);
        top->show();
        runtime.start(gui::Task<Message>::none());
    }

    QWidget* dialog() const { return view->modal()->dialog(); }
    bool dialog_open() const { return view->modal() && view->modal()->isVisible(); }
    bool wait_in_dialog(const QString& text) {
        return process_events_until([&] { return dialog_open() && widgets::shows(dialog(), text); });
    }
    bool wait_for_dialog_button(const QString& label) {
        return process_events_until([&] { return dialog_open() && widgets::button(dialog(), label); });
    }
    // The window active, and a pane connected to each server as "hero", in order.
    void connect_panes(std::initializer_list<const char*> servers) {
        top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(top.get()));
        for (const char* name : servers)
            runtime.dispatch(Message{Message::ModalEvent{
                tavrin_ui::modal::Event::Connect{tavrin_ui::modal::connect::Event::Connect{name, "hero"}}}});
    }
    QLineEdit* input_of(size_t pane) const {
        return qobject_cast<QLineEdit*>(gui::find_widget(window.session_panes[pane].input_id()));
    }
};

TEST(ConnectFlow, APlayerCreatesAServerAndAProfileAndConnects) {
    tavrin_test::TempHome home;
    tavrin_test::TestServer server;
    {
        MainWindow main;
        ASSERT_TRUE(widgets::press(main.view, "Connect")) << "the toolbar's";
        ASSERT_TRUE(main.wait_in_dialog("No servers."));
        EXPECT_TRUE(widgets::shows(main.dialog(), "Connect to server..."));

        ASSERT_TRUE(widgets::press(main.dialog(), "New Server"));
        ASSERT_TRUE(main.wait_in_dialog("Create New Server"));
        ASSERT_TRUE(widgets::type(main.dialog(), "Server Name (e.g., 'MyMUD')", "alpha"));
        ASSERT_TRUE(widgets::type(main.dialog(), "Host (e.g., 'mud.example.com')", "127.0.0.1"));
        ASSERT_TRUE(widgets::type(main.dialog(), "Port (e.g., '4000')", QString::number(server.port())));
        ASSERT_TRUE(widgets::press(main.dialog(), "Save Server"));
        ASSERT_TRUE(main.wait_in_dialog("Create a character to continue"));

        ASSERT_TRUE(widgets::press(main.dialog(), "New Character"));
        ASSERT_TRUE(main.wait_in_dialog("Create New Profile"));
        ASSERT_TRUE(widgets::type(main.dialog(), "Profile Name (e.g., 'MyChar')", "hero"));
        QPlainTextEdit* send = widgets::editor(main.dialog());
        ASSERT_TRUE(send);
        send->setFocus();
        QTest::keyClicks(send, "look");
        ASSERT_TRUE(widgets::press(main.dialog(), "Create Profile"));
        ASSERT_TRUE(main.wait_for_dialog_button("Connect"));

        ASSERT_TRUE(widgets::press(main.dialog(), "Connect"));
        ASSERT_TRUE(process_events_until([&] { return !main.dialog_open(); }));
        ASSERT_EQ(main.window.session_panes.size(), 1u);
        EXPECT_EQ(main.window.session_panes[0].server_name(), "alpha");
        EXPECT_EQ(main.window.session_panes[0].profile_name(), "hero");
        EXPECT_EQ(main.window.active_session, tavrin_core::session::SessionId{0});

        ASSERT_TRUE(process_events_until([&] { return server.received().find("look\r\n") != std::string::npos; }));
        // The text sent on connect can reach the server before the pane hears that it connected.
        EXPECT_TRUE(process_events_until([&] { return main.window.session_panes[0].connected(); }));

        // Open again, and press the overlay beside the dialog: it closes.
        // The connect collapsed the toolbar: its menu button expands it.
        auto* menu = main.view->toolbar()->findChild<QPushButton*>("toolbar_menu");
        ASSERT_TRUE(menu && menu->isVisible());
        QTest::mouseClick(menu, Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return widgets::button(main.view, "Connect") != nullptr; }));
        ASSERT_TRUE(widgets::press(main.view, "Connect"));
        ASSERT_TRUE(main.wait_for_dialog_button("Connect"));
        QTest::mouseClick(main.view->modal(), Qt::LeftButton, {}, QPoint(5, 300));
        ASSERT_TRUE(process_events_until([&] { return !main.dialog_open(); }));
        EXPECT_FALSE(main.window.modal);
    }
    // The window is gone: its session was told to end, and it does.
    tavrin_core::session::runtime::join_runtime_threads();
}

// A window whose one pane is connected to `server`, through the dialog as a player does it.
void connect_pane(MainWindow& main) {
    ASSERT_TRUE(widgets::press(main.view, "Connect"));
    ASSERT_TRUE(main.wait_for_dialog_button("alpha"));
    ASSERT_TRUE(widgets::press(main.dialog(), "alpha"));
    ASSERT_TRUE(main.wait_for_dialog_button("Connect"));
    ASSERT_TRUE(widgets::press(main.dialog(), "Connect"));
    ASSERT_TRUE(process_events_until([&] { return !main.dialog_open() && main.window.session_panes.size() == 1; }));
}

TEST(ConnectFlow, WhileTheDialogIsOpenKeysGoToItAndNowhereElse) {
    tavrin_test::TempHome home;
    tavrin_test::TestServer server;
    namespace models = tavrin_core::models;
    ASSERT_TRUE(models::server::create_server("alpha", {"127.0.0.1", server.port()}));
    ASSERT_TRUE(models::profile::create_profile("alpha", "hero", {"", ""}));
    ASSERT_TRUE(tavrin_test::save_definitions(models::hotkeys::hotkeys_format(), "alpha",
                                              {{"flee", {.key = "F5", .script = "flee"}}}));
    {
        MainWindow main;
        main.top->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main.top.get()));
        connect_pane(main);
        const auto& pane = main.window.session_panes[0];
        ASSERT_TRUE(process_events_until([&] { return pane.connected() && pane.input().hotkeys().size() == 1; }));
        ASSERT_TRUE(server.wait_for_client());
        auto* input = qobject_cast<QLineEdit*>(gui::find_widget(pane.input_id()));
        ASSERT_TRUE(input);
        ASSERT_TRUE(process_events_until([&] { return input->hasFocus(); }));
        // Keys as the window system delivers them: to the window, which hands them to its focus.
        QWindow* keyboard = main.top->windowHandle();
        for (char c : std::string("look")) QTest::keyClick(keyboard, c);
        QTest::keyClick(keyboard, Qt::Key_Return);
        ASSERT_TRUE(process_events_until([&] { return input->selectedText() == "look"; }));

        QTest::mouseClick(main.view->toolbar()->findChild<QPushButton*>("toolbar_menu"), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return widgets::button(main.view, "Connect") != nullptr; }));
        ASSERT_TRUE(widgets::press(main.view, "Connect"));
        ASSERT_TRUE(main.wait_for_dialog_button("New Server"));
        EXPECT_TRUE(main.view->modal()->isAncestorOf(QApplication::focusWidget()));
        QTest::keyClick(keyboard, Qt::Key_F5);
        QTest::keyClick(keyboard, 'x');

        // In a form, typing fills its fields and Tab goes round the dialog's own controls.
        ASSERT_TRUE(widgets::press(main.dialog(), "New Server"));
        ASSERT_TRUE(main.wait_in_dialog("Create New Server"));
        QLineEdit* name = widgets::input(main.dialog(), "Server Name (e.g., 'MyMUD')");
        ASSERT_TRUE(name);
        QTest::mouseClick(name, Qt::LeftButton);
        for (char c : std::string("beta")) QTest::keyClick(keyboard, c);
        EXPECT_EQ(name->text(), "beta");
        for (int i = 0; i < 12; ++i) {
            QTest::keyClick(keyboard, Qt::Key_Tab);
            EXPECT_TRUE(main.dialog()->isAncestorOf(QApplication::focusWidget())) << "after Tab " << i + 1;
        }
        QTest::keyClick(keyboard, Qt::Key_F5);

        // Closed, the dialog gives the keyboard back to the input line as it was, the
        // sent command selected, and only now does the hotkey reach the session.
        QTest::mouseClick(main.view->modal(), Qt::LeftButton, {}, QPoint(5, 300));
        ASSERT_TRUE(process_events_until([&] { return !main.dialog_open(); }));
        EXPECT_TRUE(input->hasFocus());
        EXPECT_EQ(input->selectedText(), "look");
        QTest::keyClick(keyboard, Qt::Key_F5);
        QTest::keyClick(keyboard, 'y');
        ASSERT_TRUE(process_events_until([&] { return server.received().find("flee\r\n") != std::string::npos; }));
        EXPECT_EQ(server.received(), "look\r\nflee\r\n");
        EXPECT_EQ(input->text(), "y");

        // In a window smaller than the dialog no overlay is left to press: Escape
        // closes it, from one of its fields, and the keys are the session's again.
        main.top->resize(400, 300);
        main.view->resize(400, 300);
        QTest::mouseClick(main.view->toolbar()->findChild<QPushButton*>("toolbar_menu"), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return widgets::button(main.view, "Connect") != nullptr; }));
        ASSERT_TRUE(widgets::press(main.view, "Connect"));
        ASSERT_TRUE(main.wait_for_dialog_button("New Server"));
        ASSERT_TRUE(widgets::press(main.dialog(), "New Server"));
        ASSERT_TRUE(main.wait_in_dialog("Create New Server"));
        EXPECT_EQ(main.dialog()->geometry(), main.view->rect());
        QTest::mouseClick(widgets::input(main.dialog(), "Server Name (e.g., 'MyMUD')"), Qt::LeftButton);
        QTest::keyClick(keyboard, Qt::Key_Escape);
        ASSERT_TRUE(process_events_until([&] { return !main.dialog_open(); }));
        EXPECT_FALSE(main.window.modal);
        EXPECT_TRUE(input->hasFocus());
        QTest::keyClick(keyboard, 'z');
        EXPECT_EQ(input->text(), "yz");
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

TEST(ConnectFlow, AClickIntoAnInputLineMakesItsPaneTheOneTheEditorsOpenFor) {
    tavrin_test::TempHome home;
    tavrin_test::TestServer server;
    namespace models = tavrin_core::models;
    for (const char* name : {"alpha", "beta"}) {
        ASSERT_TRUE(models::server::create_server(name, {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile(name, "hero", {"", ""}));
    }
    {
        MainWindow main;
        main.connect_panes({"alpha", "beta"});
        if (HasFatalFailure()) return;
        ASSERT_EQ(main.window.session_panes.size(), 2u);
        auto input_of = [&](size_t pane) { return main.input_of(pane); };
        // The newest pane is the active one, with the keyboard.
        ASSERT_TRUE(process_events_until([&] { return input_of(1) && input_of(1)->hasFocus(); }));
        EXPECT_EQ(main.window.active_session, tavrin_core::session::SessionId{1});

        QTest::mouseClick(main.view->toolbar()->findChild<QPushButton*>("toolbar_menu"), Qt::LeftButton);
        QPushButton* automations = main.view->toolbar()->automations_button();
        ASSERT_TRUE(process_events_until([&] { return automations->isVisible(); }));
        QTest::mouseClick(input_of(0), Qt::LeftButton);
        EXPECT_TRUE(input_of(0)->hasFocus());
        ASSERT_TRUE(
            process_events_until([&] { return main.window.active_session == tavrin_core::session::SessionId{0}; }));
        // The toolbar stays open: its buttons now act for the pane clicked into.
        EXPECT_TRUE(main.window.toolbar_expanded);

        QTest::mouseClick(automations, Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return !main.events.empty(); }));
        auto* opened = std::get_if<Event::OpenScriptEditor>(&main.events.back().value);
        ASSERT_NE(opened, nullptr);
        EXPECT_EQ(*opened->server_name, "alpha");
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

// Enter leaves the sent command selected so the next one replaces it; making the
// other pane active and coming back, by its output or its input line, keeps it so.
TEST(ConnectFlow, SwitchingPanesLeavesTheSentCommandSelected) {
    tavrin_test::TempHome home;
    tavrin_test::TestServer alpha_server, beta_server;
    namespace models = tavrin_core::models;
    using tavrin_core::session::SessionId;
    ASSERT_TRUE(models::server::create_server("alpha", {"127.0.0.1", alpha_server.port()}));
    ASSERT_TRUE(models::server::create_server("beta", {"127.0.0.1", beta_server.port()}));
    for (const char* name : {"alpha", "beta"}) ASSERT_TRUE(models::profile::create_profile(name, "hero", {"", ""}));
    {
        MainWindow main;
        main.connect_panes({"alpha", "beta"});
        if (HasFatalFailure()) return;
        auto input_of = [&](size_t pane) { return main.input_of(pane); };
        auto output_of = [&](size_t pane) {
            return dynamic_cast<tavrin_ui::components::session_pane::SessionPaneView*>(input_of(pane)->parentWidget())
                ->output();
        };
        ASSERT_TRUE(process_events_until([&] {
            return main.window.session_panes[0].connected() && main.window.session_panes[1].connected() &&
                   input_of(1)->hasFocus();
        }));
        QWindow* keyboard = main.top->windowHandle();
        auto enter = [&](const std::string& command) {
            for (char c : command) QTest::keyClick(keyboard, c);
            QTest::keyClick(keyboard, Qt::Key_Return);
        };
        // Activates pane `to` by a click on `where`, and waits until it has the keyboard.
        auto click_into = [&](QWidget* where, size_t to) {
            QTest::mouseClick(where, Qt::LeftButton, {}, where->rect().center());
            return process_events_until([&] {
                return main.window.active_session == SessionId{static_cast<uint32_t>(to)} && input_of(to)->hasFocus();
            });
        };

        enter("first");
        ASSERT_TRUE(process_events_until([&] { return input_of(1)->selectedText() == "first"; }));
        ASSERT_TRUE(click_into(output_of(0), 0));
        ASSERT_TRUE(click_into(output_of(1), 1));
        EXPECT_EQ(input_of(1)->selectedText(), "first");
        enter("second");
        ASSERT_TRUE(process_events_until([&] { return input_of(1)->selectedText() == "second"; }));
        ASSERT_TRUE(click_into(input_of(0), 0));
        ASSERT_TRUE(click_into(input_of(1), 1));
        EXPECT_EQ(input_of(1)->selectedText(), "second");
        enter("third");
        ASSERT_TRUE(
            process_events_until([&] { return beta_server.received().find("third\r\n") != std::string::npos; }));
        EXPECT_EQ(beta_server.received(), "first\r\nsecond\r\nthird\r\n");
        EXPECT_EQ(alpha_server.received(), "");

        // In the pane already active a click places the caret, as in any text field.
        ASSERT_TRUE(process_events_until([&] { return input_of(1)->selectedText() == "third"; }));
        QTest::mouseClick(input_of(1), Qt::LeftButton, {}, QPoint(2, input_of(1)->height() / 2));
        EXPECT_FALSE(input_of(1)->hasSelectedText());
        EXPECT_EQ(input_of(1)->text(), "third");
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

// Without an api_key a session has no map: "Map Editor" says so beside the button
// instead of doing nothing, until the next press.
TEST(ConnectFlow, TheMapEditorWithoutAnApiKeySaysWhy) {
    tavrin_test::TempHome home;
    tavrin_test::TestServer server;
    namespace models = tavrin_core::models;
    ASSERT_TRUE(models::server::create_server("alpha", {"127.0.0.1", server.port()}));
    ASSERT_TRUE(models::profile::create_profile("alpha", "hero", {"", ""}));
    {
        MainWindow main;
        main.runtime.dispatch(Message{Message::ModalEvent{
            tavrin_ui::modal::Event::Connect{tavrin_ui::modal::connect::Event::Connect{"alpha", "hero"}}}});
        auto* toolbar = main.view->toolbar();
        QTest::mouseClick(toolbar->menu_button(), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return toolbar->map_editor_button()->isVisible(); }));
        EXPECT_FALSE(toolbar->map_notice()->isVisible());

        QTest::mouseClick(toolbar->map_editor_button(), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return toolbar->map_notice()->isVisible(); }));
        const QString notice = toolbar->map_notice()->text();
        EXPECT_TRUE(notice.contains("cloud map service") && notice.contains("api_key") &&
                    notice.contains("settings.json"))
            << notice.toStdString();
        EXPECT_TRUE(main.events.empty());

        // Any other press of the toolbar takes it away.
        QTest::mouseClick(toolbar->collapse_button(), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return !toolbar->map_editor_button()->isVisible(); }));
        QTest::mouseClick(toolbar->menu_button(), Qt::LeftButton);
        ASSERT_TRUE(process_events_until([&] { return toolbar->map_editor_button()->isVisible(); }));
        EXPECT_FALSE(toolbar->map_notice()->isVisible());
    }
    tavrin_core::session::runtime::join_runtime_threads();
}

}  // namespace
