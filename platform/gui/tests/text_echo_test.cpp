#include "platform/gui/src/text_echo.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each step: texts the widget sent, then the state value a sync sees, and
// whether that value must be written into the widget.
struct Step {
    std::vector<std::string> sent;
    std::string state;
    bool must_set;
};

}  // namespace

TEST(TextEcho, NeverWritesBackWhatTheWidgetSent) {
    const std::vector<std::vector<Step>> cases = {
        // The first sync writes the state in; an unchanged state is left alone.
        {{{}, "name", true}, {{}, "name", false}},
        // Typing ahead of the updates: the lagging values are the widget's own.
        {{{}, "", true}, {{"a", "ab", "abc"}, "a", false}, {{}, "ab", false}, {{}, "abc", false}, {{}, "abc", false}},
        // A value replaced by the state (another script opened) is written in.
        {{{}, "", true}, {{"x"}, "x", false}, {{}, "other", true}, {{}, "other", false}},
        // Replaced while own values were still under way: the replacement wins.
        {{{}, "", true}, {{"a", "ab"}, "new", true}, {{}, "ab", true}},
    };
    for (std::size_t c = 0; c < cases.size(); ++c) {
        gui::TextEcho<std::string> echo;
        for (std::size_t s = 0; s < cases[c].size(); ++s) {
            const Step& step = cases[c][s];
            for (const std::string& text : step.sent) echo.sent(text);
            EXPECT_EQ(echo.must_set(step.state), step.must_set) << "case " << c << " step " << s;
        }
    }
}
