#pragma once
// A parser of CSS colour text: "#rgb", "#rgba", "#rrggbb", "#rrggbbaa",
// rgb()/rgba(), hsl()/hsla(), hwb() and the CSS colour names.

#include <array>
#include <optional>
#include <string_view>

namespace css_color {

// A parsed colour: red, green and blue from 0 to 255, alpha from 0 to 1.
struct Color {
    double r = 0;
    double g = 0;
    double b = 0;
    double a = 1;
};

// Parses a colour text. Surrounding white space and letter case are ignored.
// Returns nothing for text that is not a colour.
std::optional<Color> parse(std::string_view text);

// Four floats from 0 to 1 for drawing: red, green and blue rounded to whole
// numbers (halves away from zero), limited to 0..255 and divided by 255;
// alpha rounded to two decimals. Never a negative zero.
std::array<float, 4> to_unit_rgba(const Color& color);

}  // namespace css_color
