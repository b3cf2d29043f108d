/*
 * Sends key events to a shown command-line widget and checks which messages come out, what text
 * stays in the line and where the focus ends. The fixture owns the input model and a window
 * holding the view and a second line edit; the view's callback turns each message into a short
 * string in `seen`. Hotkeys are changed on the model, and each change is followed by `sync`, which
 * brings the view up to date. Most presses go straight to the widget, while the shortcut test uses
 * QTest so that Qt's shortcut map takes part.
 */
#include "ui/src/widgets/hotkey_matching_input.h"

#include <gtest/gtest.h>

#include <QKeyEvent>
#include <QShortcut>
#include <QTest>
#include <QVBoxLayout>

#include <fmt/format.h>

#include <string>
#include <vector>

#include "test_support/src/qt_app.h"
#include "ui/src/components/session_input.h"
#include "ui/src/components/session_input/view.h"

namespace tavrin_ui::components::session_input {
namespace {

using tavrin_test::process_events_until;

// A press as the platform delivers it: an XKB keycode (evdev + 8), Qt's key and
// text with the modifiers applied.
struct Press {
    int qt_key;
    Qt::KeyboardModifiers held;
    quint32 keycode;
    QString text;
};

// The text of a Ctrl chord is the control character: 'k' is 0x6b, and 0x6b & 0x1f gives 0x0b.
const Press kCtrlK{Qt::Key_K, Qt::ControlModifier, 45, "\x0b"};
const Press kCtrlShiftK{Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 45, "\x0b"};
// Qt's key and text are both "!" here, so a hotkey on `Character(1)` can match only through
// keycode 10, which this press shares with `k1`.
const Press kShift1{Qt::Key_Exclam, Qt::ShiftModifier, 10, "!"};
const Press k1{Qt::Key_1, {}, 10, "1"};
const Press kA{Qt::Key_A, {}, 38, "a"};
const Press kQ{Qt::Key_Q, {}, 24, "q"};
const Press kJ{Qt::Key_J, {}, 44, "j"};
const Press kCtrlJ{Qt::Key_J, Qt::ControlModifier, 44, "\x0a"};
const Press kF5{Qt::Key_F5, {}, 71, ""};
const Press kUp{Qt::Key_Up, {}, 111, ""};
const Press kDown{Qt::Key_Down, {}, 116, ""};
const Press kShiftDown{Qt::Key_Down, Qt::ShiftModifier, 116, ""};
const Press kTab{Qt::Key_Tab, {}, 23, "\t"};
const Press kEnter{Qt::Key_Return, {}, 36, "\r"};

// sendEvent delivers before it returns, so `seen` is complete once this is done. The native
// virtual key and modifiers are 0, which leaves the scan code as the only native detail to match
// on.
void press(QWidget* widget, const Press& p) {
    QKeyEvent down(QEvent::KeyPress, p.qt_key, p.held, p.keycode, 0, 0, p.text);
    QApplication::sendEvent(widget, &down);
    QKeyEvent up(QEvent::KeyRelease, p.qt_key, p.held, p.keycode, 0, 0, p.text);
    QApplication::sendEvent(widget, &up);
}

// Branches are chosen by exact type, so a new message alternative needs a branch of its own here.
std::string describe(const Message& msg) {
    return std::visit(
        [](const auto& m) -> std::string {
            using M = std::decay_t<decltype(m)>;
            if constexpr (std::is_same_v<M, Message::InputChanged>) return fmt::format("changed '{}'", m.text);
            if constexpr (std::is_same_v<M, Message::Submit>) return "submit";
            if constexpr (std::is_same_v<M, Message::HotkeyTriggered>) return fmt::format("hotkey {}", m.id);
            if constexpr (std::is_same_v<M, Message::NavigateHistoryUp>) return "up";
            if constexpr (std::is_same_v<M, Message::NavigateHistoryDown>) return "down";
            if constexpr (std::is_same_v<M, Message::HandleTabCompletion>) return "tab";
        },
        msg.value);
}

// The command line in a shown window, its messages recorded.
struct Fixture {
    // Comes first because members are built in this order and Qt needs its application object
    // before any widget.
    QApplication& app = tavrin_test::qt_app();
    SessionInput input{std::make_shared<TerminalBuffer>(TerminalBuffer::kPaneMaxLines)};
    std::vector<std::string> seen;
    // Owns `other` and `view` as their parent. It is declared after `seen`, so it is destroyed
    // earlier and the view is gone before the vector its callback writes to.
    QWidget window;
    QLineEdit* other = new QLineEdit(&window);
    SessionInputView* view = nullptr;

    Fixture() {
        view = new SessionInputView(
            input, [this](Message msg) { seen.push_back(describe(msg)); }, &window);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(other);
        layout->addWidget(view);
        window.show();
        window.activateWindow();
        view->setFocus();
        // Window activation arrives through the event loop, so events are pumped until the focus
        // is really there.
        EXPECT_TRUE(process_events_until([&] { return view->hasFocus(); }));
    }

    void hotkey(uint64_t id, std::string key, std::vector<std::string> modifiers = {}) {
        input.register_hotkey(HotkeyId{id}, HotkeyDefinition{.key = std::move(key), .modifiers = std::move(modifiers)});
        view->sync(input);
    }
};

// Each case traces one press through three stages: hotkeys, then the built-in bindings, then the
// line edit. A stage that takes the press keeps it from the next, so `kA` with a hotkey on
// `Code(KeyA)` leaves the text empty.
TEST(HotkeyMatchingInput, KeyPressesFireHotkeysBeforeBindingsAndTheLineEdit) {
    struct Case {
        std::string name;
        std::vector<std::pair<std::string, std::vector<std::string>>> hotkeys;  // ids 1, 2, ... in order
        Press pressed;
        std::vector<std::string> seen;
        QString text;  // what the line edit shows after the press
    };
    // A modifier name counts only in upper case, so `{"ctrl"}` on j is the bare chord: j fires it
    // and Ctrl+J does not. A match on the character beats one on the physical key even when
    // registered later, which is why the q case expects id 2.
    const std::vector<Case> cases = {
        {"ctrl k", {{"Character(k)", {"CTRL"}}}, kCtrlK, {"hotkey 1"}, ""},
        {"ctrl shift k is another chord", {{"Character(k)", {"CTRL"}}}, kCtrlShiftK, {}, ""},
        {"shift 1 reads as 1", {{"Character(1)", {"SHIFT"}}}, kShift1, {"hotkey 1"}, ""},
        {"1 alone is typed", {{"Character(1)", {"SHIFT"}}}, k1, {"changed '1'"}, "1"},
        {"physical key", {{"Code(KeyA)", {}}}, kA, {"hotkey 1"}, ""},
        {"logical before physical", {{"Code(KeyQ)", {}}, {"Character(q)", {}}}, kQ, {"hotkey 2"}, ""},
        {"first registered of two equal chords", {{"F5", {}}, {"F5", {}}}, kF5, {"hotkey 1"}, ""},
        {"lower-case modifier is no modifier", {{"Character(j)", {"ctrl"}}}, kJ, {"hotkey 1"}, ""},
        {"lower-case modifier: ctrl j does not fire", {{"Character(j)", {"ctrl"}}}, kCtrlJ, {}, ""},
        {"hotkey on ArrowUp replaces history", {{"ArrowUp", {}}}, kUp, {"hotkey 1"}, ""},
        {"hotkey on Enter replaces submit", {{"Enter", {}}}, kEnter, {"hotkey 1"}, ""},
        {"bindings: up", {}, kUp, {"up"}, ""},
        {"bindings: down", {}, kDown, {"down"}, ""},
        {"bindings only without modifiers", {}, kShiftDown, {}, ""},
        {"bindings: tab stays in the line", {}, kTab, {"tab"}, ""},
        {"enter submits", {{"Character(k)", {"CTRL"}}}, kEnter, {"submit"}, ""},
        {"unreadable key never fires", {{"Code(NoSuchKey)", {}}}, kA, {"changed 'a'"}, "a"},
    };
    for (const auto& c : cases) {
        Fixture f;
        for (size_t i = 0; i < c.hotkeys.size(); ++i) f.hotkey(i + 1, c.hotkeys[i].first, c.hotkeys[i].second);
        press(f.view, c.pressed);
        EXPECT_EQ(f.seen, c.seen) << c.name;
        EXPECT_EQ(f.view->text(), c.text) << c.name;
        // Qt's default for Tab is to move the focus, and `other` is there to receive it, so the
        // tab case would show a lost focus here.
        EXPECT_TRUE(f.view->hasFocus()) << c.name;
    }
}

TEST(HotkeyMatchingInput, NothingFiresWithoutFocus) {
    Fixture f;
    f.hotkey(1, "Character(k)", {"CTRL"});
    f.other->setFocus();
    ASSERT_TRUE(process_events_until([&] { return f.other->hasFocus(); }));
    // The events are sent to the view although it lacks the focus, so the view itself has to turn
    // them down.
    press(f.view, kCtrlK);
    press(f.view, kUp);
    EXPECT_TRUE(f.seen.empty());
}

TEST(HotkeyMatchingInput, AHotkeyWinsOverAnApplicationShortcut) {
    Fixture f;
    f.hotkey(1, "Character(k)", {"CTRL"});
    int shortcut_fired = 0;
    // A QShortcut covers its whole window by default, so this one is eligible while the view has
    // the focus. Qt first offers the focused widget a ShortcutOverride event, and accepting it
    // keeps the shortcut from firing.
    QShortcut shortcut(QKeySequence(Qt::CTRL | Qt::Key_K), &f.window);
    QObject::connect(&shortcut, &QShortcut::activated, [&] { ++shortcut_fired; });
    // QTest goes through the shortcut map first, as the platform does.
    QTest::keyClick(f.view, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(f.seen, std::vector<std::string>{"hotkey 1"});
    EXPECT_EQ(shortcut_fired, 0);
}

TEST(HotkeyMatchingInput, UnregisteredAndClearedHotkeysNoLongerFire) {
    Fixture f;
    f.hotkey(1, "Character(k)", {"CTRL"});
    f.hotkey(2, "ArrowUp");
    f.input.unregister_hotkey(HotkeyId{1});
    f.view->sync(f.input);
    press(f.view, kCtrlK);
    press(f.view, kUp);
    f.input.clear_hotkeys();
    f.view->sync(f.input);
    press(f.view, kUp);
    // Three presses give two messages: Ctrl+K is silent, the first Up still hits hotkey 2, and the
    // second falls back to the history binding.
    EXPECT_EQ(f.seen, (std::vector<std::string>{"hotkey 2", "up"}));
}

TEST(SessionInputView, SyncShowsRecalledTextButNeverTheUsersOwnEditsBack) {
    Fixture f;
    f.input.add_to_history("look");
    // The user has typed on while the first edit was on its way.
    press(f.view, kA);
    press(f.view, Press{Qt::Key_B, {}, 56, "b"});
    // The fixture only records messages, so the model learns of edits here. It now holds "a" while
    // the line shows "ab", and a sync that copied the model would lose the "b".
    f.input.update(Message::InputChanged{"a"});
    f.view->sync(f.input);
    EXPECT_EQ(f.view->text(), "ab");

    f.input.update(Message::NavigateHistoryUp{});
    f.view->sync(f.input);
    EXPECT_EQ(f.view->text(), "look");
    f.view->sync(f.input);
    EXPECT_EQ(f.view->text(), "look");

    // Stepping down past the newest entry empties the line; the earlier "ab" does not come back.
    f.input.update(Message::NavigateHistoryDown{});
    f.view->sync(f.input);
    EXPECT_EQ(f.view->text(), "");
}

}  // namespace
}  // namespace tavrin_ui::components::session_input
