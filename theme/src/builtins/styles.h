#pragma once
// The default styles of the other widget kinds and the named styles of the main
// window's dialog.

#include <optional>

#include "theme/src/theme.h"

namespace tavrin_theme::builtins {

// What a container draws: nothing unless a style says so.
struct ContainerStyle {
    std::optional<Color> text_color;
    std::optional<Background> background;
    Border border;
    std::optional<Shadow> shadow;
};

struct TextEditorStyle {
    Background background;
    Border border;
    Color value;
    Color placeholder;
    Color selection;
};

struct ScrollableStyle {
    Color scroller;
};

struct ProgressBarStyle {
    Background track;
    Background bar;
};

struct RadioStyle {
    Background background;
    Color dot;
    Border border;
};

struct RuleStyle {
    Color color;
    float width = 1;
};

// The line around the item that has the keyboard focus inside a list.
struct FocusMarkStyle {
    Border border;
};

TextEditorStyle text_editor(const Theme& theme);
ScrollableStyle scrollable(const Theme& theme);
ProgressBarStyle progress_bar(const Theme& theme);
RadioStyle radio(const Theme& theme);
RuleStyle rule(const Theme& theme);
FocusMarkStyle focus_mark(const Theme& theme);

// The dialog over a main window: its frame (the shadow), header, body, and the
// backdrop behind it.
ContainerStyle dialog_frame(const Theme& theme);
ContainerStyle dialog_header(const Theme& theme);
ContainerStyle dialog_body(const Theme& theme);
ContainerStyle backdrop(const Theme& theme);
// Behind a session pane's script-built widgets.
ContainerStyle widget_container(const Theme& theme);

}  // namespace tavrin_theme::builtins
