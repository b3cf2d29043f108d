/*
 * Pins two conversions of Color: display_color(), which gives its RGBA value, and
 * color_from_256(), which turns a palette index into a Color.
 */
#include <gtest/gtest.h>

#include "core/src/session/connection/vt_processor/sgr.h"

using namespace tavrin_core::session::connection::vt_processor::sgr;
using namespace tavrin_core::session::styled_line;

TEST(Color, DisplayColours) {
    struct Case {
        Color color;
        Rgba rgba;
    };
    const float third = 1.0f / 3.0f, two_thirds = 2.0f / 3.0f, c192 = 192.0f / 255.0f;
    for (const Case& c : std::initializer_list<Case>{
             {Color::Ansi{AnsiColor::Black, false}, {0, 0, 0, 1}},
             {Color::Ansi{AnsiColor::Black, true}, {third, third, third, 1}},
             {Color::Ansi{AnsiColor::Red, false}, {two_thirds, 0, 0, 1}},
             {Color::Ansi{AnsiColor::Cyan, true}, {third, 1, 1, 1}},
             {Color::Ansi{AnsiColor::White, false}, {0.8f, 0.8f, 0.8f, 1}},
             {Color::Ansi{AnsiColor::White, true}, {1, 1, 1, 1}},
             {Color::Rgb{255, 0, 51}, {1, 0, 0.2f, 1}},
             {Color::Echo{}, {c192, 1, 1, 1}},
             {Color::Output{}, {1, 1, c192, 1}},
             {Color::Warn{}, {1, c192, third, 1}},
             {Color::DefaultBackground{}, {0, 0, 0, 0}},
         }) {
        // All rows share this one check, so the colour is printed to tell which row failed.
        EXPECT_EQ(c.color.display_color(), c.rgba) << debug_string(c.color);
    }
}

TEST(Color, Table256) {
    EXPECT_EQ(color_from_256(3), Color(Color::Ansi{AnsiColor::Yellow, false}));
    EXPECT_EQ(color_from_256(7), Color(Color::Ansi{AnsiColor::White, false}));
    EXPECT_EQ(color_from_256(9), Color(Color::Ansi{AnsiColor::Red, true}));
    // 196 is 16 + 36 * 5, red level 5 of the colour cube. Level 5 gives 213, not 255; the next
    // case shows level 3 as 128 and level 1 as 43.
    EXPECT_EQ(color_from_256(196), Color(Color::Rgb{213, 0, 0}));
    EXPECT_EQ(color_from_256(16 + 36 * 3 + 6 * 1 + 5), Color(Color::Rgb{128, 43, 213}));
    // The greys start at 232, and step s gives s * 255 / 23, rounded: 244 is step 12, so 133.
    EXPECT_EQ(color_from_256(244), Color(Color::Rgb{133, 133, 133}));
    EXPECT_EQ(color_from_256(250), Color(Color::Rgb{200, 200, 200}));
    EXPECT_EQ(color_from_256(255), Color(Color::Rgb{255, 255, 255}));
    // An index outside 0 to 255 gives plain white, the same as index 7.
    EXPECT_EQ(color_from_256(300), Color(Color::Ansi{AnsiColor::White, false}));
    EXPECT_EQ(color_from_256(-1), Color(Color::Ansi{AnsiColor::White, false}));
}
