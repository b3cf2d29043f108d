#include "core/src/session/connection/vt_processor/sgr.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include <fmt/format.h>

namespace tavrin_core::session::connection::vt_processor::sgr {

namespace {

constexpr float kTwoThirds = 2.0f / 3.0f;
constexpr float kThird = 1.0f / 3.0f;
constexpr float k192 = 192.0f / 255.0f;

// Red, green and blue of each ANSI colour, normal then bright.
constexpr Rgba kAnsiNormal[8] = {
    {0, 0, 0, 1},
    {kTwoThirds, 0, 0, 1},
    {0, kTwoThirds, 0, 1},
    {kTwoThirds, kTwoThirds, 0, 1},
    {0, 0, kTwoThirds, 1},
    {kTwoThirds, 0, kTwoThirds, 1},
    {0, kTwoThirds, kTwoThirds, 1},
    {0.8f, 0.8f, 0.8f, 1},
};
constexpr Rgba kAnsiBright[8] = {
    {kThird, kThird, kThird, 1}, {1, kThird, kThird, 1}, {kThird, 1, kThird, 1}, {1, 1, kThird, 1},
    {kThird, kThird, 1, 1},      {1, kThird, 1, 1},      {kThird, 1, 1, 1},      {1, 1, 1, 1},
};

// Each of the six levels of the colour cube, rounded from level * 42.5.
uint8_t cube_level(int level) {
    return static_cast<uint8_t>(std::round(static_cast<float>(level) * 42.5f));
}

}  // namespace

Rgba Color::display_color() const {
    struct Visitor {
        Rgba operator()(const Ansi& c) const {
            return (c.bold ? kAnsiBright : kAnsiNormal)[static_cast<size_t>(c.color) & 7];
        }
        Rgba operator()(const Rgb& c) const { return {c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, 1}; }
        Rgba operator()(const Echo&) const { return {k192, 1, 1, 1}; }
        Rgba operator()(const Output&) const { return {1, 1, k192, 1}; }
        Rgba operator()(const Warn&) const { return {1, k192, kThird, 1}; }
        Rgba operator()(const DefaultBackground&) const { return {0, 0, 0, 0}; }
    };
    return std::visit(Visitor{}, value);
}

namespace {

// The 256-colour table, worked out (the public form looks it up).
Color computed_color_from_256(int n) {
    if (n >= 0 && n <= 6) return Color::Ansi{static_cast<AnsiColor>(n), false};
    if (n >= 8 && n <= 15) return Color::Ansi{static_cast<AnsiColor>(n - 8), true};
    if (n >= 16 && n <= 231) {
        int i = static_cast<int>(n - 16);
        return Color::Rgb{cube_level(i / 36), cube_level((i % 36) / 6), cube_level(i % 6)};
    }
    if (n >= 232 && n <= 255) {
        float grey = std::round(static_cast<float>(n - 232) * (255.0f / 23.0f));
        auto level = static_cast<uint8_t>(std::min(grey, 255.0f));
        return Color::Rgb{level, level, level};
    }
    return Color::Ansi{AnsiColor::White, false};
}

}  // namespace

Color color_from_256(int64_t n) {
    static const std::vector<Color> table = [] {
        std::vector<Color> colors;
        colors.reserve(256);
        for (int i = 0; i < 256; ++i) colors.push_back(computed_color_from_256(i));
        return colors;
    }();
    if (n >= 0 && n <= 255) return table[static_cast<size_t>(n)];
    return Color::Ansi{AnsiColor::White, false};
}

std::string_view ansi_color_name(AnsiColor color) {
    static constexpr std::string_view names[] = {"Black", "Red", "Green", "Yellow", "Blue", "Magenta", "Cyan", "White"};
    return names[static_cast<size_t>(color) & 7];
}

std::string debug_string(const Color& color) {
    struct Visitor {
        std::string operator()(const Color::Ansi& c) const {
            return fmt::format("Ansi {{ color: {}, bold: {} }}", ansi_color_name(c.color), c.bold);
        }
        std::string operator()(const Color::Rgb& c) const {
            return fmt::format("Rgb {{ r: {}, g: {}, b: {} }}", c.r, c.g, c.b);
        }
        std::string operator()(const Color::Echo&) const { return "Echo"; }
        std::string operator()(const Color::Output&) const { return "Output"; }
        std::string operator()(const Color::Warn&) const { return "Warn"; }
        std::string operator()(const Color::DefaultBackground&) const { return "DefaultBackground"; }
    };
    return std::visit(Visitor{}, color.value);
}

}  // namespace tavrin_core::session::connection::vt_processor::sgr
