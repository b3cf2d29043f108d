/*
 * Maps theme fields to the default style of each widget kind; every function only reads the theme
 * it is given. Fields left out of an initializer keep their defaults, so a container without a
 * background or shadow holds nullopt there. The dialog is split over several styles: the frame
 * brings the shadow, the header rounds the top corners and the body the bottom ones, so that
 * stacked they form one rounded box.
 */
#include "theme/src/builtins/styles.h"

namespace tavrin_theme::builtins {

TextEditorStyle text_editor(const Theme& theme) {
    return TextEditorStyle{
        .background = theme.background_dark,
        .border = Border{.color = theme.border, .radius = {}, .width = 1},
        .value = theme.text,
        .placeholder = theme.text.scale_alpha(0.4f),
        .selection = theme.accent,
    };
}

ScrollableStyle scrollable(const Theme& theme) {
    return ScrollableStyle{.scroller = theme.accent};
}

ProgressBarStyle progress_bar(const Theme& theme) {
    return ProgressBarStyle{.track = theme.background, .bar = Color::white()};
}

RadioStyle radio(const Theme& theme) {
    // The background must stay a plain colour: `window_stylesheet` reads it with
    // `std::get<Color>`, which throws on a gradient.
    return RadioStyle{.background = Color::white(), .dot = theme.accent, .border = Border{.color = theme.accent}};
}

RuleStyle rule(const Theme& theme) {
    return RuleStyle{.color = theme.divider, .width = 1};
}

FocusMarkStyle focus_mark(const Theme& theme) {
    return FocusMarkStyle{.border = Border{.color = theme.text.scale_alpha(0.6f), .radius = {}, .width = 1}};
}

ContainerStyle dialog_frame(const Theme& theme) {
    return ContainerStyle{.shadow = theme.dialog.shadow};
}

ContainerStyle dialog_header(const Theme& theme) {
    const auto& dialog = theme.dialog;
    // The theme supplies the border's colour and width, the radius is fixed here. Corners run
    // clockwise from the top left, the order `border_css` reads them in.
    return ContainerStyle{
        .background = dialog.header_background,
        .border = Border{.color = dialog.header_border.color,
                         .radius = Radius{{5, 5, 0, 0}},
                         .width = dialog.header_border.width},
    };
}

ContainerStyle dialog_body(const Theme& theme) {
    const auto& dialog = theme.dialog;
    return ContainerStyle{
        .background = dialog.body_background,
        .border =
            Border{
                .color = dialog.body_border.color, .radius = Radius{{0, 0, 5, 5}}, .width = dialog.body_border.width},
    };
}

ContainerStyle backdrop(const Theme& theme) {
    return ContainerStyle{.background = theme.overlay};
}

ContainerStyle widget_container(const Theme& theme) {
    return ContainerStyle{.background = theme.background};
}

}  // namespace tavrin_theme::builtins
