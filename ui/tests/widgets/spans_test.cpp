// Cutting a line's styled runs at the selection's bounds.

#include <gtest/gtest.h>

#include "ui/src/widgets/split_terminal_pane/terminal_pane/spans.h"

using tavrin_ui::widgets::split_terminal_pane::terminal_pane::spans::Spans;
using tavrin_core::terminal_buffer::DisplaySpan;
using tavrin_core::terminal_buffer::DisplaySpans;
using tavrin_core::terminal_buffer::Rgba8;

namespace {

// The line "abcdef" in three runs "ab" (red), "cde" (green), "f" (blue).
std::shared_ptr<const DisplaySpans> three_runs() {
    auto spans = std::make_shared<DisplaySpans>();
    spans->line = tavrin_core::session::styled_line::StyledLine("abcdef", {});
    // Taken only after the line is stored in the shared object, so the view points into text the
    // returned pointer keeps alive.
    std::string_view text = spans->line.text();
    spans->spans = {DisplaySpan{text.substr(0, 2), Rgba8{255, 0, 0, 255}, {}},
                    DisplaySpan{text.substr(2, 3), Rgba8{0, 255, 0, 255}, {}},
                    DisplaySpan{text.substr(5, 1), Rgba8{0, 0, 255, 255}, {}}};
    return spans;
}

// "text" per piece, selected pieces in brackets.
std::string render(const Spans& spans) {
    std::string out;
    const auto& pieces = spans.in_use();
    for (size_t i = 0; i < pieces.size(); ++i) {
        // A piece counts as selected when its position in in_use() is listed in indexes().
        bool selected = std::find(spans.indexes().begin(), spans.indexes().end(), i) != spans.indexes().end();
        out.append(selected ? "[" : "").append(pieces[i].text).append(selected ? "]|" : "|");
    }
    return out;
}

}  // namespace

TEST(Spans, ASelectionCutsRunsAtItsBoundsAndKeepsTheirColours) {
    struct Case {
        size_t start;
        std::optional<size_t> end;
        const char* expected;
    };
    // Offsets are half-open: 1 to 4 cuts "ab" after "a" and "cde" after "cd", giving five pieces.
    // No end means the line's end, 99 stops there too, and an empty range or a start past the text
    // selects nothing.
    for (auto c : {Case{1, 4, "a|[b]|[cd]|e|f|"}, Case{0, 2, "[ab]|cde|f|"}, Case{3, std::nullopt, "ab|c|[de]|[f]|"},
                   Case{2, 2, "ab|cde|f|"}, Case{4, 99, "ab|cd|[e]|[f]|"}, Case{50, std::nullopt, "ab|cde|f|"}}) {
        SCOPED_TRACE(c.expected);
        Spans spans(three_runs());
        spans.select_range(c.start, c.end);
        // Holds even for 2 to 2, where no run is cut.
        EXPECT_TRUE(spans.has_split());
        EXPECT_EQ(render(spans), c.expected);
    }
    Spans spans(three_runs());
    spans.select_range(1, 4);
    // Piece 2 is "cd", since "ab" now fills two places; it keeps the green of "cde".
    EXPECT_EQ(spans.in_use()[2].color, (Rgba8{0, 255, 0, 255}));

    Spans all(three_runs());
    all.select_all();
    // Selecting everything marks the three original runs without a split.
    EXPECT_FALSE(all.has_split());
    EXPECT_EQ(render(all), "[ab]|[cde]|[f]|");
}
