/*
 * Runs colour texts through parse and to_unit_rgba together, then checks the rounding of
 * to_unit_rgba on its own. The first test goes through a table of texts with the four floats
 * expected, or nothing where the text must be refused. It allows a small difference, so exact
 * results are left to the second test, which passes numbers straight in.
 */
#include "platform/css_color/src/css_color.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

namespace {

struct Case {
    std::string text;
    std::optional<std::array<float, 4>> rgba;  // nothing: no colour
};

constexpr float g = 128.0f / 255.0f;

TEST(CssColor, ParsesTheCommonNotationsAndRefusesTheRest) {
    const Case cases[] = {
        {"#ff0000", {{1, 0, 0, 1}}},
        {"  #FF0000  ", {{1, 0, 0, 1}}},
        {"#f00", {{1, 0, 0, 1}}},
        {"#f008", {{1, 0, 0, 0.53f}}},
        {"#ff000080", {{1, 0, 0, 0.5f}}},
        {"#808080", {{g, g, g, 1}}},
        {"red", {{1, 0, 0, 1}}},
        {"RebeccaPurple", {{0x66 / 255.0f, 0x33 / 255.0f, 0x99 / 255.0f, 1}}},
        {"transparent", {{0, 0, 0, 0}}},
        {"rgb(255, 0, 0)", {{1, 0, 0, 1}}},
        {"rgba(0, 0, 0, 0.333)", {{0, 0, 0, 0.33f}}},
        {"rgba(0, 0, 0, 0.335)", {{0, 0, 0, 0.34f}}},
        {"rgb(0 0 255 / 50%)", {{0, 0, 1, 0.5f}}},
        {"rgb(100%, 0%, 0%)", {{1, 0, 0, 1}}},
        {"rgb(127.5, 300, -4)", {{128 / 255.0f, 1, 0, 1}}},
        {"hsl(120, 100%, 50%)", {{0, 1, 0, 1}}},
        {"hsla(240deg, 100%, 50%, 0.25)", {{0, 0, 1, 0.25f}}},
        {"hsl(0.5turn 100% 25%)", {{0, 0.5f, 0.5f, 1}}},
        {"hwb(0 0% 0%)", {{1, 0, 0, 1}}},
        {"", std::nullopt},
        {"xyz", std::nullopt},
        {"#ff00", {{1, 1, 0, 0}}},
        {"#ff000", std::nullopt},
        {"#gg0000", std::nullopt},
        {"rgb(1, 2)", std::nullopt},
        {"rgb(1, 2, 3", std::nullopt},
        {"rgb(1 2, 3)", std::nullopt},
        {"rgb(a, b, c)", std::nullopt},
        {"not a colour", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto parsed = css_color::parse(c.text);
        // Stops the test if only one side has a colour, so the reads of both optionals below are
        // valid.
        ASSERT_EQ(parsed.has_value(), c.rgba.has_value());
        if (!parsed) continue;
        auto rgba = css_color::to_unit_rgba(*parsed);
        // The tolerance covers expected values written as round numbers: the 0.5 of the hsl turn
        // case really comes out as 128 / 255, about 0.502.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(rgba[i], (*c.rgba)[i], 1.5f / 255.0f) << i;
    }
}

TEST(CssColor, RoundingIsExactAndHasNoNegativeZero) {
    auto rgba = css_color::to_unit_rgba({127.5, 0.4, -0.4, 0.005});
    EXPECT_EQ(rgba[0], 128.0f / 255.0f);
    EXPECT_EQ(rgba[1], 0.0f);
    // Negative zero equals zero in a comparison, so the sign bit has to be checked itself.
    EXPECT_FALSE(std::signbit(rgba[2]));
    // 0.005 * 100 is 0.5, a half that rounds up to 1 and gives 0.01.
    EXPECT_EQ(rgba[3], 0.01f);
    EXPECT_EQ(css_color::to_unit_rgba({0, 0, 0, 0.333})[3], 0.33f);
}

}  // namespace
