// The command line as a player uses it: a pane connected to a TCP server, run by
// the real UI runtime, typed into with key events that carry native key codes.

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QTest>

#include "core/src/models/hotkeys.h"
#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/session.h"
#include "platform/gui/src/runtime.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/temp_home.h"
#include "test_support/src/test_server.h"
#include "ui/src/components/session_pane.h"
#include "ui/src/components/session_pane/streams.h"
#include "ui/src/components/session_pane/view.h"

namespace {

using namespace tavrin_test;
namespace models = tavrin_core::models;
namespace session_pane = tavrin_ui::components::session_pane;
using session_pane::Message;

// A press as X11 delivers it: XKB keycode (evdev + 8), Qt's key and text.
void press(QWidget* widget, int qt_key, Qt::KeyboardModifiers held, quint32 keycode, const QString& text = {}) {
    // The keycode goes in as the native scan code, while the native virtual key and native
    // modifiers stay 0. sendEvent delivers at once and takes no ownership, so both events can live
    // on the stack.
    QKeyEvent down(QEvent::KeyPress, qt_key, held, keycode, 0, 0, text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, qt_key, held, keycode, 0, 0, text);
    QApplication::sendEvent(widget, &up);
}
void up(QWidget* w) {
    press(w, Qt::Key_Up, {}, 111);
}
void down(QWidget* w) {
    press(w, Qt::Key_Down, {}, 116);
}
void tab(QWidget* w) {
    press(w, Qt::Key_Tab, {}, 23, "\t");
}

// One main window's worth of machinery around one pane.
class ConnectedPane {
public:
    // The pane is moved out of created.first here, and the start-up task stays in created.second
    // until the body hands it to the runtime. The runtime's callbacks capture this, so the object
    // has to stay where it was built.
    explicit ConnectedPane(uint32_t id)
        : created(session_pane::SessionPane::create(tavrin_core::session::SessionId{id}, "alpha", "hero")),
          pane(std::move(created.first)),
          runtime({
              .update = [this](Message msg) { return pane.update(std::move(msg)).task; },
              .subscription =
                  [this] {
                      // Without parameters there is no session to listen to, so the subscription
                      // is an empty batch. Once they exist, each tagged event is unwrapped into a
                      // SessionEvent message for pane.update.
                      if (!pane.params()) return gui::Subscription<Message>::batch({});
                      return session_pane::session_subscription(pane.params()).map([](auto tagged) -> Message {
                          return Message::SessionEvent{std::move(tagged.event)};
                      });
                  },
              .sync_views = [this] { view->sync(pane, true, true); },
              .open_window = [](const gui::WindowSettings&) { return gui::WindowId::unique(); },
              .exit = [] {},
          }) {
        // The view needs runtime.sender(), so it can only be made after the members above are
        // initialised. It has to exist before runtime.start, because sync_views dereferences it.
        view = std::make_unique<session_pane::SessionPaneView>(pane, runtime.sender());
        view->resize(600, 400);
        view->show();
        // Qt gives a widget keyboard focus only inside the active window, and the tests wait on
        // hasFocus().
        view->activateWindow();
        // As its window does: the parameters are read on a worker, the session starts once they are there.
        runtime.start(gui::Task<Message>::batch(std::move(created.second), gui::Task<Message>::focus(pane.input_id())));
    }

    QLineEdit* input() const { return view->input_line(); }
    // Types a command and presses Enter.
    void enter(const QString& command) {
        // A submitted command stays in the line, so without this selection the next one would be
        // typed onto it: "look" then "north" would give "looknorth".
        input()->selectAll();
        QTest::keyClicks(input(), command);
        press(input(), Qt::Key_Return, {}, 36, "\r");
    }

    // Declaration order matters: pane is initialised from created, and destruction runs backwards,
    // so the view goes before the runtime and the pane it was built with.
    std::pair<session_pane::SessionPane, gui::Task<Message>> created;
    session_pane::SessionPane pane;
    gui::Runtime<Message> runtime;
    std::unique_ptr<session_pane::SessionPaneView> view;
};

class PaneInputTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Widgets need the application object, so this comes before a test builds its pane.
        qt_app();
        ASSERT_TRUE(models::server::create_server("alpha", {"127.0.0.1", server.port()}));
        ASSERT_TRUE(models::profile::create_profile("alpha", "hero", {"", ""}));
        auto hotkey = [](std::string key, std::vector<std::string> modifiers, std::string script) {
            return models::hotkeys::HotkeyDefinition{
                .key = std::move(key), .modifiers = std::move(modifiers), .script = std::move(script)};
        };
        // Ctrl+K sends "kick" and Alt+Up sends "flee". The tests that use hotkeys wait until the
        // pane holds both.
        ASSERT_TRUE(tavrin_test::save_definitions(
            models::hotkeys::hotkeys_format(), "alpha",
            {{"kick", hotkey("Character(k)", {"CTRL"}, "kick")}, {"flee", hotkey("ArrowUp", {"ALT"}, "flee")}}));
    }
    // Each test keeps its pane in an inner block, so it is destroyed before the threads are joined
    // here. The server is a fixture member and outlives the join.
    void TearDown() override { tavrin_core::session::runtime::join_runtime_threads(); }

    // Runs the UI until the server has received `text`.
    bool received(const std::string& text) {
        // A substring search over the server's accumulated input: it shows that text arrived, not
        // that nothing else did. The tests compare the whole string where extra output matters.
        return process_events_until([&] { return server.received().find(text) != std::string::npos; });
    }

    TempHome home;
    TestServer server;
};

TEST_F(PaneInputTest, HistoryCompletionAndHotkeysInAConnectedPane) {
    {
        ConnectedPane p(0);
        // Connection and hotkeys arrive through the event loop. A chord pressed before the hotkeys
        // are loaded would not find its script.
        ASSERT_TRUE(process_events_until([&] { return p.pane.connected() && p.pane.input().hotkeys().size() == 2; }));
        ASSERT_TRUE(process_events_until([&] { return p.input()->hasFocus(); }));
        ASSERT_TRUE(server.wait_for_client());

        for (const char* command : {"look", "north", "south"}) p.enter(command);
        ASSERT_TRUE(received("look\r\nnorth\r\nsouth\r\n"));
        up(p.input());
        // Key presses change the line by way of messages to the pane, so the new text shows only
        // after events have been processed.
        ASSERT_TRUE(process_events_until([&] { return p.input()->text() == "south"; }));
        // Two presses without a wait between them: from "south" past "north" to "look".
        up(p.input());
        up(p.input());
        ASSERT_TRUE(process_events_until([&] { return p.input()->text() == "look"; }));
        EXPECT_EQ(p.input()->selectedText(), "look");
        down(p.input());
        ASSERT_TRUE(process_events_until([&] { return p.input()->text() == "north"; }));

        server.write("Hello, world\r\nhelp me\r\n");
        // Completion draws on this buffer, so Tab has to wait until the last line has arrived. The
        // size check keeps size() - 1 from wrapping around on an empty buffer.
        ASSERT_TRUE(process_events_until([&] {
            const auto& buffer = *p.pane.buffer();
            return buffer.size() > 0 && buffer[buffer.size() - 1].line.text() == "help me";
        }));
        p.input()->selectAll();
        QTest::keyClicks(p.input(), "say hel");
        tab(p.input());
        // "hel" matches "help" in the newest line first, and only the added "p" is selected.
        ASSERT_TRUE(process_events_until([&] { return p.input()->selectedText() == "p"; }));
        EXPECT_EQ(p.input()->text(), "say help");
        tab(p.input());
        // The second Tab goes on to the older "Hello", which also replaces the typed "hel" with
        // the word's own capital letter.
        ASSERT_TRUE(process_events_until([&] { return p.input()->selectedText() == "lo"; }));
        EXPECT_EQ(p.input()->text(), "say Hello");
        // Tab normally moves focus in Qt, so this shows that the line kept the key for itself.
        EXPECT_TRUE(p.input()->hasFocus());

        // Ctrl+Shift+K is another chord: the line takes it and nothing is sent.
        press(p.input(), Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 45, "\x0b");
        press(p.input(), Qt::Key_K, Qt::ControlModifier, 45, "\x0b");
        ASSERT_TRUE(received("kick\r\n"));
        // Alt+Up runs its hotkey instead of browsing.
        press(p.input(), Qt::Key_Up, Qt::AltModifier, 111);
        ASSERT_TRUE(received("kick\r\nflee\r\n"));
        // The exact comparison catches what the substring waits would let through, such as a
        // second "kick" from Ctrl+Shift+K.
        EXPECT_EQ(server.received(), "look\r\nnorth\r\nsouth\r\nkick\r\nflee\r\n");
        EXPECT_EQ(p.input()->text(), "say Hello");
    }
}

TEST_F(PaneInputTest, AHotkeyOnPlainArrowUpReplacesHistoryBrowsing) {
    // The definitions are changed before the pane is created, so it loads "flee" already bound to
    // ArrowUp with no modifiers.
    auto definitions = tavrin_test::read_definitions(models::hotkeys::hotkeys_format(), "alpha");
    ASSERT_TRUE(definitions);
    (*definitions)["flee"].modifiers.clear();
    ASSERT_TRUE(tavrin_test::save_definitions(models::hotkeys::hotkeys_format(), "alpha", *definitions));
    {
        ConnectedPane p(1);
        ASSERT_TRUE(process_events_until([&] { return p.pane.connected() && p.pane.input().hotkeys().size() == 2; }));
        ASSERT_TRUE(process_events_until([&] { return p.input()->hasFocus(); }));
        ASSERT_TRUE(server.wait_for_client());
        p.enter("look");
        ASSERT_TRUE(received("look\r\n"));
        // Submitting leaves "look" in the line. Emptying it means any text found later could only
        // come from history.
        p.input()->clear();
        up(p.input());
        ASSERT_TRUE(received("look\r\nflee\r\n"));
        // Handles what is still queued, so that a history update following the hotkey would show
        // in the checks below.
        QApplication::processEvents();
        EXPECT_EQ(p.input()->text(), "");
        EXPECT_FALSE(p.pane.input().history_cursor().has_value());
    }
}

TEST_F(PaneInputTest, KeysTypedAheadOfTheUpdatesBelongToTheNextCommand) {
    {
        ConnectedPane p(2);
        ASSERT_TRUE(process_events_until([&] { return p.pane.connected() && p.input()->hasFocus(); }));
        ASSERT_TRUE(server.wait_for_client());
        // One burst, queued before the event loop runs, as a fast typist or a stall leaves it.
        struct Key {
            int qt_key;
            quint32 keycode;
            const char* text;
        };
        const Key a{Qt::Key_A, 38, "a"}, b{Qt::Key_B, 56, "b"}, c{Qt::Key_C, 54, "c"}, enter{Qt::Key_Return, 36, "\r"};
        // Each command must be sent and its text selected before the next letter lands. If the
        // selection came late, the first "b" would be added to "aa" instead of replacing it.
        for (const Key& key : {a, a, enter, b, b, enter, c, c, enter}) {
            // postEvent takes ownership of the event and deletes it after delivery, so these are
            // allocated with new, unlike the ones in press.
            for (auto type : {QEvent::KeyPress, QEvent::KeyRelease})
                QApplication::postEvent(p.input(), new QKeyEvent(type, key.qt_key, {}, key.keycode, 0, 0, key.text));
        }
        ASSERT_TRUE(received("aa\r\nbb\r\ncc\r\n"));
        EXPECT_EQ(server.received(), "aa\r\nbb\r\ncc\r\n");
        EXPECT_TRUE(process_events_until([&] { return p.input()->selectedText() == "cc"; }));
    }
}

}  // namespace
