#pragma once
// Button styles by status: the palette-driven default and the list-row styles.

#include <optional>

#include "theme/src/theme.h"

namespace tavrin_theme::builtins::button {

enum class Status { Active, Hovered, Pressed, Disabled };

struct Style {
    std::optional<Background> background;
    Color text_color;
    Border border;
    std::optional<Shadow> shadow;
};

// A disabled button shows its palette at 40% of its alpha.
Style style(const ButtonPalette& palette, Status status);
// The theme's default button (the primary palette) and the secondary one.
Style primary(const Theme& theme, Status status);
Style secondary(const Theme& theme, Status status);
// Rows of a list drawn as buttons.
Style list_item(const Theme& theme, Status status);
Style list_item_selected(const Theme& theme, Status status);
// The collapsed toolbar's menu button: no background or border, the text fading by status.
Style toolbar_menu(const Theme& theme, Status status);

}  // namespace tavrin_theme::builtins::button
