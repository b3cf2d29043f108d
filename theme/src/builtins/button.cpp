/*
 * Computes a button's look from a theme and a status, keeping no state between calls.
 * Palette-driven buttons go through `style`, which starts from the active look and overrides what
 * the status changes. List rows and the toolbar menu start from `plain_row` instead, and show
 * their status through translucent white backgrounds or faded text.
 */
#include "theme/src/builtins/button.h"

namespace tavrin_theme::builtins::button {

namespace {
constexpr float kDisabledAlpha = 0.4f;

Style plain_row(const Theme& theme, std::optional<Background> background) {
    return Style{.background = std::move(background), .text_color = theme.text, .border = {}, .shadow = std::nullopt};
}
}  // namespace

Style style(const ButtonPalette& palette, Status status) {
    Border border{
        .color = palette.border_color, .radius = Radius::all(palette.border_radius), .width = palette.border_width};
    Style result{
        .background = palette.active, .text_color = palette.text_color, .border = border, .shadow = std::nullopt};
    switch (status) {
        case Status::Active: break;
        case Status::Hovered: result.background = palette.hovered; break;
        case Status::Pressed: result.background = palette.pressed; break;
        case Status::Disabled:
            // The disabled look is derived from the active one, as the palette has no entry for
            // it: an alpha of 1 becomes 0.4, and 0.5 becomes 0.2.
            result.background = scale_alpha(palette.active, kDisabledAlpha);
            result.text_color = palette.text_color.scale_alpha(kDisabledAlpha);
            result.border.color = palette.border_color.scale_alpha(kDisabledAlpha);
            break;
    }
    return result;
}

Style primary(const Theme& theme, Status status) {
    return style(theme.primary_button, status);
}
Style secondary(const Theme& theme, Status status) {
    return style(theme.secondary_button, status);
}

Style list_item(const Theme& theme, Status status) {
    // Pressed and Disabled rows look like Active ones, without a background.
    if (status == Status::Hovered) return plain_row(theme, Color::white(0.1f));
    return plain_row(theme, std::nullopt);
}

Style list_item_selected(const Theme& theme, Status status) {
    // The selected row keeps a background in every status, brighter than a hovered unselected row
    // (0.15 against 0.1), so the two stay distinguishable.
    return plain_row(theme, Color::white(status == Status::Hovered ? 0.2f : 0.15f));
}

Style toolbar_menu(const Theme& theme, Status status) {
    Style result = plain_row(theme, std::nullopt);
    switch (status) {
        case Status::Active: break;
        case Status::Hovered:
            result.background = Color::white(0.075f);
            result.text_color = theme.text.scale_alpha(0.8f);
            break;
        case Status::Pressed: result.text_color = theme.text.scale_alpha(0.6f); break;
        case Status::Disabled: result.text_color = theme.text.scale_alpha(0.2f); break;
    }
    return result;
}

}  // namespace tavrin_theme::builtins::button
