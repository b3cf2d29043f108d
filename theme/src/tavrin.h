#pragma once
// The application theme: the values every window starts from.

#include "theme/src/theme.h"

namespace tavrin_theme::tavrin {

// The theme of main windows.
Theme tavrin();

// The theme of every other window (editors, and a window not registered yet):
// the application theme with a lighter background and border.
Theme secondary_window();

}  // namespace tavrin_theme::tavrin
