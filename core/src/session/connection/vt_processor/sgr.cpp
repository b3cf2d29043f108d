/*
 * Looks up the colour of a 256-colour index in a table that the first call fills by running each
 * index through the range rules; later calls only read it.
 */
#include "core/src/session/connection/vt_processor/sgr.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace tavrin_core::session::connection::vt_processor::sgr {

namespace {

// Each of the six levels of the colour cube, rounded from level * 42.5.
uint8_t cube_level(int level) {
    return static_cast<uint8_t>(std::round(static_cast<float>(level) * 42.5f));
}

}  // namespace

namespace {

// The 256-colour table, worked out (the public form looks it up).
Color computed_color_from_256(int n) {
    if (n >= 0 && n <= 6) return Color::Ansi{static_cast<AnsiColor>(n), false};
    if (n >= 8 && n <= 15) return Color::Ansi{static_cast<AnsiColor>(n - 8), true};
    if (n >= 16 && n <= 231) {
        int i = static_cast<int>(n - 16);
        // Splits the offset into base-6 digits for red, green and blue: index 208 gives i = 192,
        // digits 5, 2, 0 and so Rgb 213, 85, 0.
        return Color::Rgb{cube_level(i / 36), cube_level((i % 36) / 6), cube_level(i % 6)};
    }
    if (n >= 232 && n <= 255) {
        float grey = std::round(static_cast<float>(n - 232) * (255.0f / 23.0f));
        auto level = static_cast<uint8_t>(std::min(grey, 255.0f));
        return Color::Rgb{level, level, level};
    }
    // Index 7 fits no range above and ends here as plain white.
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
    // Checked before the cast, so a negative or huge index gets plain white, not a read outside
    // the table.
    if (n >= 0 && n <= 255) return table[static_cast<size_t>(n)];
    return Color::Ansi{AnsiColor::White, false};
}

}  // namespace tavrin_core::session::connection::vt_processor::sgr
