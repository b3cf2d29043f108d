#pragma once
// The shapes a theme is made of (colours, backgrounds, borders, shadows) and the
// `Theme` record every window draws with. Plain values: no Qt here, so styles are
// pure functions that tests read without a window.

#include <array>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace tavrin_theme {

// Channels from 0 to 1.
struct Color {
    float r = 0, g = 0, b = 0, a = 1;

    // From 0..255 channels, opaque unless an alpha is given.
    static constexpr Color rgb8(int r, int g, int b, float a = 1) {
        return Color{static_cast<float>(r) / 255.0f, static_cast<float>(g) / 255.0f, static_cast<float>(b) / 255.0f, a};
    }
    static constexpr Color white(float a = 1) { return Color{1, 1, 1, a}; }
    constexpr Color scale_alpha(float factor) const { return Color{r, g, b, a * factor}; }
    friend bool operator==(const Color&, const Color&) = default;
};

struct ColorStop {
    float offset = 0;
    Color color;
    friend bool operator==(const ColorStop&, const ColorStop&) = default;
};

// Angle 0 runs from the bottom edge (offset 0) to the top edge (offset 1).
struct Gradient {
    float angle = 0;
    std::vector<ColorStop> stops;
    friend bool operator==(const Gradient&, const Gradient&) = default;
};

using Background = std::variant<Color, Gradient>;

// A gradient from `bottom` to `top`: the only kind this theme uses.
Gradient vertical_gradient(Color bottom, Color top);

// Every colour of the background with its alpha multiplied by `factor`.
Background scale_alpha(const Background& background, float factor);

// Top-left, top-right, bottom-right, bottom-left.
struct Radius {
    std::array<float, 4> corners{0, 0, 0, 0};
    static constexpr Radius all(float r) { return Radius{{r, r, r, r}}; }
    friend bool operator==(const Radius&, const Radius&) = default;
};

struct Border {
    Color color{0, 0, 0, 0};
    Radius radius;
    float width = 0;
    friend bool operator==(const Border&, const Border&) = default;
};

struct Shadow {
    Color color{0, 0, 0, 0};
    float offset_x = 0, offset_y = 0;
    float blur_radius = 0;
    friend bool operator==(const Shadow&, const Shadow&) = default;
};

struct ButtonPalette {
    Background active;
    Background hovered;
    Background pressed;
    Color border_color;
    float border_radius = 0;
    float border_width = 0;
    Color text_color;
};

struct DialogPalette {
    Background header_background;
    Background body_background;
    Border header_border;
    Border body_border;
    Shadow shadow;
};

struct Theme {
    std::string name;
    ButtonPalette primary_button;
    ButtonPalette secondary_button;
    DialogPalette dialog;
    Color background;
    Color background_dark;
    Color accent;
    Color border;
    Color divider;
    Color overlay;
    Color text;
    Color danger;
};

}  // namespace tavrin_theme
