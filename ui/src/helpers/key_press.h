#pragma once
// What a Qt key press means for hotkeys: the key as the layout reads it without
// modifiers (Shift+1 is "1", Ctrl+Shift+K is "k"), the physical key, and the
// exact modifier set.
//
// On Linux (X11 and Wayland) QKeyEvent::nativeScanCode() is the XKB keycode, the
// evdev code plus 8: the physical key comes from our own evdev table and the
// unmodified symbol from the keyboard layout through libxkbcommon (the X
// server's keymap under X11, the default layout elsewhere). An event without a
// native code falls back to Qt's key. UI thread only.

#include <cstdint>

#include "ui/src/helpers/hotkeys.h"

class QKeyEvent;

namespace tavrin_ui::helpers::key_press {

using hotkeys::LogicalKey;
using hotkeys::Modifiers;
using hotkeys::PhysicalKey;

struct KeyPress {
    LogicalKey logical;
    PhysicalKey physical;
    Modifiers modifiers;
};

KeyPress read_key_press(const QKeyEvent& event);

// The physical key of an XKB keycode: a key code of our table, else the native code.
PhysicalKey physical_key_from_xkb_keycode(uint32_t keycode);

}  // namespace tavrin_ui::helpers::key_press
