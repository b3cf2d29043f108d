/*
 * Checks how colour texts from a script are read, once with a label's fallback and once as a plain
 * parse.
 */
#include "jsx_widgets/src/color.h"

#include <gtest/gtest.h>

namespace jsx_widgets::color {
namespace {

using widget::Rgba;

TEST(WidgetColor, LabelsAndBarsReadTheScriptsColourTexts) {
    struct Case {
        const char* text;
        std::optional<Rgba> label;   // as a label's colour
        std::optional<Rgba> parsed;  // as a progress bar's colour
    };
    // Unreadable text turns a label opaque black but parses to nothing. Alphas come back with two
    // decimals: 0x80 is 128/255, about 0.502, and gives 0.5.
    const Case cases[] = {
        {"#ff000080", Rgba{1, 0, 0, 0.5f}, Rgba{1, 0, 0, 0.5f}},
        {"red", Rgba{1, 0, 0, 1}, Rgba{1, 0, 0, 1}},
        {"rgba(0, 0, 255, 0.333)", Rgba{0, 0, 1, 0.33f}, Rgba{0, 0, 1, 0.33f}},
        {"not a colour", Rgba{0, 0, 0, 1}, std::nullopt},
        {"undefined", Rgba{0, 0, 0, 1}, std::nullopt},
        {"", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(label_color(c.text), c.label);
        EXPECT_EQ(parse(c.text), c.parsed);
    }
}

}  // namespace
}  // namespace jsx_widgets::color
