#pragma once
// The default style of text inputs, by status.

#include "theme/src/theme.h"

namespace tavrin_theme::builtins::text_input {

enum class Status { Active, Hovered, Focused, Disabled };

struct Style {
    Background background;
    Border border;
    Color icon;
    Color placeholder;
    Color value;
    Color selection;
};

Style default_style(const Theme& theme, Status status);

}  // namespace tavrin_theme::builtins::text_input
