/*
 * Picks a text input's colours from the theme, then adjusts them for focus or disabling; Active
 * and Hovered look the same.
 */
#include "theme/src/builtins/text_input.h"

namespace tavrin_theme::builtins::text_input {

Style default_style(const Theme& theme, Status status) {
    const Color value = theme.primary_button.text_color;
    const Color placeholder = theme.secondary_button.text_color;
    Style style{
        .background = theme.background,
        .border = Border{.color = theme.border, .radius = Radius::all(2), .width = 1},
        .icon = value,
        .placeholder = placeholder,
        .value = value,
        .selection = theme.accent,
    };
    if (status == Status::Focused) style.border.color = theme.accent;
    // The icon and border keep their colours when disabled; the background changes, and typed text
    // takes the placeholder's colour.
    if (status == Status::Disabled) {
        style.background = theme.overlay;
        style.value = placeholder;
    }
    return style;
}

}  // namespace tavrin_theme::builtins::text_input
