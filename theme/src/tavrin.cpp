/*
 * Builds theme records as plain values: `tavrin` fills in a whole theme, and `secondary_window`
 * takes that result and replaces a few colours. Each call returns a new Theme, so a caller can
 * alter its copy without affecting others.
 */
#include "theme/src/tavrin.h"

namespace tavrin_theme::tavrin {

Theme tavrin() {
    const Color cream = Color::rgb8(255, 250, 239);
    const Color purple_border = Color::rgb8(78, 55, 131);
    // Shared by the primary button and the dialog header, so a change here shows in both. The
    // button's other gradients are offsets from it: hovered adds 5 to every channel (55, 23, 130
    // becomes 60, 28, 135), pressed takes 5 from the first colour and keeps the second.
    const Gradient purple = vertical_gradient(Color::rgb8(55, 23, 130), Color::rgb8(63, 40, 116));
    // Designated initializers have to follow the order in which Theme declares its fields.
    return Theme{
        .name = "Tavrin",
        .primary_button =
            ButtonPalette{
                .active = purple,
                .hovered = vertical_gradient(Color::rgb8(60, 28, 135), Color::rgb8(68, 45, 121)),
                .pressed = vertical_gradient(Color::rgb8(50, 18, 125), Color::rgb8(63, 40, 116)),
                .border_color = purple_border,
                .border_radius = 5,
                .border_width = 1,
                .text_color = cream,
            },
        .secondary_button =
            ButtonPalette{
                .active = Color::rgb8(68, 68, 68),
                .hovered = Color::rgb8(0, 0, 0),
                .pressed = Color::rgb8(0, 0, 0),
                .border_color = Color::rgb8(131, 131, 131),
                .border_radius = 5,
                .border_width = 1,
                .text_color = cream,
            },
        .dialog =
            DialogPalette{
                .header_background = purple,
                .body_background = Color::rgb8(30, 30, 30),
                .header_border = Border{.color = purple_border, .radius = {}, .width = 1},
                .body_border = Border{.color = Color::rgb8(50, 50, 50), .radius = {}, .width = 1},
                .shadow = Shadow{.color = Color::rgb8(0, 0, 0), .offset_x = 0, .offset_y = 0, .blur_radius = 30},
            },
        .background = Color::rgb8(15, 15, 14),
        .background_dark = Color::rgb8(7, 7, 6),
        .accent = Color::rgb8(55, 23, 130),
        .border = cream.scale_alpha(0.1f),
        .divider = cream.scale_alpha(0.1f),
        .overlay = Color::rgb8(20, 20, 20, 0.9f),
        .text = cream,
        .danger = Color::rgb8(255, 0, 0),
    };
}

Theme secondary_window() {
    // Starting from the main theme means that later changes to its buttons, dialog or text reach
    // secondary windows too. The dark background set below, 15, 15, 14, equals the main theme's
    // normal background.
    Theme theme = tavrin();
    theme.background = Color::rgb8(25, 25, 25);
    theme.background_dark = Color::rgb8(15, 15, 14);
    theme.border = Color::rgb8(35, 35, 35);
    return theme;
}

}  // namespace tavrin_theme::tavrin
