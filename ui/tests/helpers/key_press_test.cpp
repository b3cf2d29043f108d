/*
 * Checks how a Qt key event is turned into a logical key, a physical key and a set of modifiers.
 * The physical key depends on the native keycode alone, while the logical key also depends on the
 * keyboard layout, read without the held modifiers. The tests cover whole events, then the keycode
 * table by itself, then the replacement of the layout map when Qt announces a change. The last
 * test edits the process environment, so it has to put the default layout back.
 */
#include "ui/src/helpers/key_press.h"

#include <gtest/gtest.h>

#include <QKeyEvent>

#include <map>
#include <string>
#include <vector>

#include "test_support/src/qt_app.h"

namespace tavrin_ui::helpers::key_press {
namespace {

using hotkeys::KeyCode;
using hotkeys::NamedKey;
using hotkeys::NativeKeyCode;

// Unlike the builders in the hotkey tests, these return the bare logical or physical key, because
// a key press carries both side by side.
LogicalKey character(std::string text) {
    return LogicalKey::Character{std::move(text)};
}
LogicalKey named(NamedKey key) {
    return LogicalKey::Named{key};
}
PhysicalKey code(KeyCode c) {
    return PhysicalKey::Code{c};
}

// Key presses as X11 and Wayland deliver them: XKB keycodes (evdev + 8) and
// Qt's key and text with the modifiers applied. The layout is the default (us).
TEST(KeyPress, ReadsTheUnmodifiedLayoutKeyThePhysicalKeyAndTheExactModifiers) {
    tavrin_test::qt_app();
    struct Case {
        std::string name;
        int qt_key;
        Qt::KeyboardModifiers held;
        quint32 keycode;
        QString text;
        LogicalKey logical;
        PhysicalKey physical;
        Modifiers modifiers;
    };
    // Each row gives Qt's view of the press next to the expected reading. With Ctrl held, Qt's
    // text for K is the control character \x0b, and with Shift held the 1 key arrives as
    // Key_Exclam and "!"; both must still read as the plain key, "k" and "1". Keycode 0 means that
    // no native code came with the event, which leaves Qt's own key as the only source.
    const std::vector<Case> cases = {
        {"ctrl k", Qt::Key_K, Qt::ControlModifier, 45, "\x0b", character("k"), code(KeyCode::KeyK), {.control = true}},
        {"ctrl shift k",
         Qt::Key_K,
         Qt::ControlModifier | Qt::ShiftModifier,
         45,
         "\x0b",
         character("k"),
         code(KeyCode::KeyK),
         {.shift = true, .control = true}},
        {"shift 1 reads as 1",
         Qt::Key_Exclam,
         Qt::ShiftModifier,
         10,
         "!",
         character("1"),
         code(KeyCode::Digit1),
         {.shift = true}},
        {"shift tab reads as tab",
         Qt::Key_Backtab,
         Qt::ShiftModifier,
         23,
         "",
         named(NamedKey::Tab),
         code(KeyCode::Tab),
         {.shift = true}},
        {"enter", Qt::Key_Return, {}, 36, "\r", named(NamedKey::Enter), code(KeyCode::Enter), {}},
        {"keypad enter",
         Qt::Key_Enter,
         Qt::KeypadModifier,
         104,
         "\r",
         named(NamedKey::Enter),
         code(KeyCode::NumpadEnter),
         {}},
        {"arrow up", Qt::Key_Up, {}, 111, "", named(NamedKey::ArrowUp), code(KeyCode::ArrowUp), {}},
        {"space", Qt::Key_Space, {}, 65, " ", named(NamedKey::Space), code(KeyCode::Space), {}},
        {"f12", Qt::Key_F12, {}, 96, "", named(NamedKey::F12), code(KeyCode::F12), {}},
        // Qt reports a modifier key's own press with its flag, whatever the state before.
        {"left control",
         Qt::Key_Control,
         {},
         37,
         "",
         named(NamedKey::Control),
         code(KeyCode::ControlLeft),
         {.control = true}},
        {"super is meta",
         Qt::Key_Super_L,
         Qt::MetaModifier,
         133,
         "",
         named(NamedKey::Super),
         code(KeyCode::SuperLeft),
         {.super = true}},
        {"alt semicolon",
         Qt::Key_Semicolon,
         Qt::AltModifier,
         47,
         ";",
         character(";"),
         code(KeyCode::Semicolon),
         {.alt = true}},
        {"a code outside the table",
         Qt::Key_F20,
         {},
         300,
         "",
         named(NamedKey::F20),
         PhysicalKey::Unidentified{NativeKeyCode::Xkb{300}},
         {}},
        {"no native code: Qt's key, lower-cased",
         Qt::Key_A,
         Qt::ShiftModifier,
         0,
         "A",
         character("a"),
         PhysicalKey::Unidentified{NativeKeyCode::Unidentified{}},
         {.shift = true}},
        {"no native code: a named key",
         Qt::Key_Escape,
         {},
         0,
         "\x1b",
         named(NamedKey::Escape),
         PhysicalKey::Unidentified{NativeKeyCode::Unidentified{}},
         {}},
    };
    for (const auto& c : cases) {
        // The keycode goes in as the native scan code; the native virtual key and native modifiers
        // stay 0, so the reading can't depend on them.
        QKeyEvent event(QEvent::KeyPress, c.qt_key, c.held, c.keycode, 0, 0, c.text);
        auto press = read_key_press(event);
        EXPECT_EQ(press.logical, c.logical) << c.name;
        EXPECT_EQ(press.physical, c.physical) << c.name;
        EXPECT_EQ(press.modifiers, c.modifiers) << c.name;
    }
}

TEST(KeyPress, EvdevCodesMapToKeyCodesOneToOne) {
    // Letters and digits in their rows, the way evdev numbers them.
    const std::vector<std::pair<quint32, KeyCode>> cases = {
        {16 + 8, KeyCode::KeyQ}, {25 + 8, KeyCode::KeyP}, {30 + 8, KeyCode::KeyA},  {38 + 8, KeyCode::KeyL},
        {44 + 8, KeyCode::KeyZ}, {50 + 8, KeyCode::KeyM}, {2 + 8, KeyCode::Digit1}, {11 + 8, KeyCode::Digit0},
        {183 + 8, KeyCode::F13}, {194 + 8, KeyCode::F24}, {464 + 8, KeyCode::Fn},   {1 + 8, KeyCode::Escape},
    };
    for (const auto& [keycode, expected] : cases)
        EXPECT_EQ(physical_key_from_xkb_keycode(keycode), code(expected)) << keycode;
    // XKB keycodes below 8 have no evdev number, so 5 must come back unidentified with its raw
    // value, not wrap round in the subtraction.
    EXPECT_EQ(physical_key_from_xkb_keycode(5), PhysicalKey::Unidentified{NativeKeyCode::Xkb{5}});

    // A name given to two codes would be a slip in the table.
    std::map<KeyCode, quint32> seen;
    // Starts at 8, which is evdev 0, and runs well past the highest code listed above, 464 + 8 =
    // 472.
    for (quint32 keycode = 8; keycode < 1024; ++keycode) {
        auto physical = physical_key_from_xkb_keycode(keycode);
        auto* known = std::get_if<PhysicalKey::Code>(&physical.value);
        if (!known) continue;
        // emplace keeps the first keycode seen for a name, so a failure can report both keycodes.
        auto [it, fresh] = seen.emplace(known->code, keycode);
        EXPECT_TRUE(fresh) << hotkeys::key_code_name(known->code) << " at " << it->second << " and " << keycode;
    }
}

// Away from X11 the layout is the default one, whose names libxkbcommon reads from
// the environment: a layout change announced after a new name there rebuilds the map.
TEST(KeyPress, ALayoutChangeRebuildsTheKeyMap) {
    tavrin_test::qt_app();
    // The variable has to change before the event goes out, because the rebuilt map takes its
    // layout from the environment. sendEvent delivers the event before it returns, so the next key
    // read already follows the announcement.
    auto announce = [](const char* layout) {
        if (layout)
            qputenv("XKB_DEFAULT_LAYOUT", layout);
        else
            qunsetenv("XKB_DEFAULT_LAYOUT");
        QEvent change(QEvent::KeyboardLayoutChange);
        QCoreApplication::sendEvent(QCoreApplication::instance(), &change);
    };
    struct Key {
        quint32 keycode;
        KeyCode physical;
        const char* us;
        const char* fr;
    };
    // The four keys swap places between the two layouts: keycode 24 types "q" on us and "a" on fr,
    // yet it is KeyQ on both.
    const std::vector<Key> keys = {{24, KeyCode::KeyQ, "q", "a"},
                                   {38, KeyCode::KeyA, "a", "q"},
                                   {52, KeyCode::KeyZ, "z", "w"},
                                   {25, KeyCode::KeyW, "w", "z"}};
    // The pointer to member picks which column of the table the logical keys are compared with.
    auto reads = [&](const char* Key::*layout) {
        for (const Key& key : keys) {
            // Qt key 0 and empty text leave the keycode as the only clue, so the logical key can
            // come only from the layout map and not from Qt's fallback.
            QKeyEvent event(QEvent::KeyPress, 0, {}, key.keycode, 0, 0, {});
            auto press = read_key_press(event);
            EXPECT_EQ(press.logical, character(key.*layout)) << key.keycode;
            EXPECT_EQ(press.physical, code(key.physical)) << key.keycode;
        }
    };
    // Clears any layout name inherited from the environment, so that the first reading starts from
    // us.
    announce(nullptr);
    reads(&Key::us);
    qputenv("XKB_DEFAULT_LAYOUT", "fr");
    reads(&Key::us);  // nothing announced yet: the map in use stays
    announce("fr");
    reads(&Key::fr);
    // Checks the way back to us and leaves the variable unset for tests that run later in this
    // process.
    announce(nullptr);
    reads(&Key::us);
}

}  // namespace
}  // namespace tavrin_ui::helpers::key_press
