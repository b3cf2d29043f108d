/*
 * Turns CSS colour text into the toolkit's colour through css_color, with label_color adding a
 * fallback on top of parse.
 */
#include "jsx_widgets/src/color.h"

#include "platform/css_color/src/css_color.h"

namespace jsx_widgets::color {

std::optional<widget::Rgba> parse(std::string_view text) {
    auto parsed = css_color::parse(text);
    if (!parsed) return std::nullopt;
    auto [r, g, b, a] = css_color::to_unit_rgba(*parsed);
    return widget::Rgba{r, g, b, a};
}

std::optional<widget::Rgba> label_color(std::string_view text) {
    // Tested first, since a failed parse would turn into black.
    if (text.empty()) return std::nullopt;
    return parse(text).value_or(widget::Rgba{0, 0, 0, 1});
}

}  // namespace jsx_widgets::color
