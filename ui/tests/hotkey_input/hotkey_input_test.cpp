#include "ui/src/widgets/hotkey_input.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

#include "test_support/src/qt_app.h"

using namespace tavrin_ui::widgets::hotkey_input;
namespace hk = tavrin_ui::helpers::hotkeys;
using Keys = std::vector<MaybePhysicalKey>;

namespace {

MaybePhysicalKey key(std::string_view text) {
    return hk::hotkey_to_maybe_physical_key(text);
}
LogicalKey named(hk::NamedKey k) {
    return LogicalKey::Named{k};
}
const PhysicalKey kKeyA = PhysicalKey::Code{hk::KeyCode::KeyA};

// A recorder whose owner keeps the chord, as the editor does: every report is
// recorded and passed back in.
struct Recorder {
    explicit Recorder(bool physical = true)
        : widget(32, physical, [this](Keys keys) {
              reports.push_back(keys);
              widget.set_keys(std::move(keys));
          }) {
        widget.resize(300, 32);
        widget.show();
    }
    void click() { QTest::mouseClick(&widget, Qt::LeftButton, {}, QPoint(5, 5)); }
    bool press(const LogicalKey& logical, const PhysicalKey& physical, Modifiers modifiers = {}) {
        return widget.key_pressed(logical, physical, modifiers);
    }
    std::vector<Keys> reports;
    HotkeyInput widget;
};

}  // namespace

TEST(HotkeyInput, KeyTexts) {
    const std::pair<MaybePhysicalKey, std::string> cases[] = {
        {key("Control"), "Named(Control)"},
        {key("Character(a)"), R"(Character("a"))"},
        {key("Character(\")"), R"(Character("\""))"},
        {key("UNIDENTIFIED"), "Unidentified"},
        {key("Code(KeyA)"), "Code(KeyA)"},
        {MaybePhysicalKey::Physical{PhysicalKey::Unidentified{hk::NativeKeyCode::Xkb{57}}}, "Unidentified(Xkb(57))"},
        {MaybePhysicalKey::Physical{PhysicalKey::Unidentified{hk::NativeKeyCode::Unidentified{}}},
         "Unidentified(Unidentified)"},
    };
    for (const auto& [k, text] : cases) EXPECT_EQ(key_text(k), text);
    EXPECT_EQ(HotkeyInput::create_text({key("Control"), key("Enter")}, false), "Named(Control) + Named(Enter)");
    EXPECT_EQ(HotkeyInput::create_text({}, false), "click to record");
    EXPECT_EQ(HotkeyInput::create_text({}, true), "listening...");
}

TEST(HotkeyInput, RecordsTheHeldModifiersThenTheKey) {
    tavrin_test::qt_app();
    Recorder r;
    EXPECT_EQ(r.widget.text(), "click to record");
    EXPECT_FALSE(r.press(LogicalKey::Character{"a"}, kKeyA));  // idle: not taken, nothing reported
    EXPECT_TRUE(r.reports.empty());

    r.click();
    EXPECT_TRUE(r.widget.listening());
    EXPECT_EQ(r.widget.text(), "listening...");
    EXPECT_EQ(r.reports, std::vector<Keys>{Keys{}});

    // Shift first, then Control: the list is always Control before Shift.
    EXPECT_TRUE(r.press(named(hk::NamedKey::Shift), PhysicalKey::Code{hk::KeyCode::ShiftLeft}, {.shift = true}));
    EXPECT_TRUE(r.press(named(hk::NamedKey::Control), PhysicalKey::Code{hk::KeyCode::ControlLeft},
                        {.shift = true, .control = true}));
    EXPECT_FALSE(r.press(LogicalKey::Character{"a"}, kKeyA, {.shift = true, .control = true}));
    EXPECT_EQ(
        r.reports,
        (std::vector<Keys>{
            {}, {key("Shift")}, {key("Control"), key("Shift")}, {key("Control"), key("Shift"), key("Code(KeyA)")}}));
    EXPECT_FALSE(r.widget.listening());
    EXPECT_EQ(r.widget.text(), "Named(Control) + Named(Shift) + Code(KeyA)");

    // A press once idle again changes nothing.
    r.press(LogicalKey::Character{"b"}, PhysicalKey::Code{hk::KeyCode::KeyB});
    EXPECT_EQ(r.reports.size(), 4u);

    // Clicking again clears the chord and listens; Escape is recorded, not a cancel.
    r.click();
    r.click();
    EXPECT_TRUE(r.widget.listening());
    EXPECT_EQ(r.widget.text(), "listening...");
    r.press(named(hk::NamedKey::Escape), PhysicalKey::Code{hk::KeyCode::Escape});
    EXPECT_EQ(r.reports.back(), Keys{key("Code(Escape)")});
    EXPECT_FALSE(r.widget.listening());
}

TEST(HotkeyInput, RealKeyPressesRecordCtrlShiftK) {
    tavrin_test::qt_app();
    Recorder r;
    // X11 key presses carry the XKB keycode: Control_L 37, Shift_L 50, k 45.
    auto press = [&](Qt::Key qt_key, Qt::KeyboardModifiers held, quint32 keycode, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, qt_key, held, keycode, 0, 0, text);
        QApplication::sendEvent(&r.widget, &event);
        return event.isAccepted();
    };
    EXPECT_FALSE(press(Qt::Key_K, Qt::NoModifier, 45, "k"));  // idle: left to others
    r.click();
    EXPECT_TRUE(press(Qt::Key_Control, Qt::ControlModifier, 37, ""));
    EXPECT_TRUE(press(Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 50, ""));
    press(Qt::Key_K, Qt::ControlModifier | Qt::ShiftModifier, 45, "\x0b");
    EXPECT_EQ(r.reports.back(), (Keys{key("Control"), key("Shift"), key("Code(KeyK)")}));
    EXPECT_EQ(r.widget.text(), "Named(Control) + Named(Shift) + Code(KeyK)");

    // Tab while listening is the chord's key like any other.
    r.click();
    press(Qt::Key_Tab, Qt::NoModifier, 23, "\t");
    EXPECT_EQ(r.reports.back(), Keys{key("Code(Tab)")});
}

TEST(HotkeyInput, LogicalRecordingAndOtherButtons) {
    tavrin_test::qt_app();
    Recorder r(false);
    QTest::mouseClick(&r.widget, Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(r.widget.listening());
    r.click();
    r.press(LogicalKey::Character{"a"}, kKeyA, {.alt = true, .super = true});
    EXPECT_EQ(r.reports.back(), (Keys{key("Alt"), key("Super"), key("Character(a)")}));
    EXPECT_EQ(r.widget.text(), R"(Named(Alt) + Named(Super) + Character("a"))");

    // Without a receiver a click still starts listening.
    HotkeyInput silent(32, true, nullptr);
    silent.resize(100, 32);
    QTest::mouseClick(&silent, Qt::LeftButton, {}, QPoint(5, 5));
    EXPECT_TRUE(silent.listening());
    EXPECT_EQ(silent.text(), "listening...");
}

// Listening lasts while the focus moves within the window: the next press
// completes the chord wherever it goes, and then goes on to the focused widget.
TEST(HotkeyInput, HearsTheWindowsKeysWhileTheFocusIsElsewhere) {
    tavrin_test::qt_app();
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* name = new QLineEdit;
    Recorder r(false);
    layout->addWidget(name);
    layout->addWidget(&r.widget);
    int saves = 0;
    auto* save = new QAction(&window);
    save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    window.addAction(save);
    QObject::connect(save, &QAction::triggered, [&] { ++saves; });
    QWidget other_window;
    auto* other = new QLineEdit(&other_window);
    other_window.show();
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    r.click();
    QTest::mouseClick(name, Qt::LeftButton);
    ASSERT_TRUE(name->hasFocus());
    EXPECT_TRUE(r.widget.listening());

    QTest::keyClick(other, Qt::Key_Y);  // another window's keys are not heard
    // Shift pressed with Control held (X11 keycode 50): a modifier, taken.
    QKeyEvent shift(QEvent::KeyPress, Qt::Key_Shift, Qt::ControlModifier | Qt::ShiftModifier, 50, 0, 0, "");
    QApplication::sendEvent(name, &shift);
    EXPECT_TRUE(shift.isAccepted());
    EXPECT_TRUE(r.widget.listening());
    QTest::keyClick(name, Qt::Key_X);
    EXPECT_FALSE(r.widget.listening());
    EXPECT_EQ(r.reports, (std::vector<Keys>{{}, {key("Control")}, {key("Character(x)")}}));
    EXPECT_EQ(name->text(), "x");
    EXPECT_EQ(other->text(), "y");

    // While listening a shortcut's keys make the chord; once idle the shortcut has them.
    r.click();
    name->setFocus();
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(r.reports.back(), (Keys{key("Control"), key("Character(s)")}));
    EXPECT_EQ(saves, 0);
    QTest::keyClick(name, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 1);
}
