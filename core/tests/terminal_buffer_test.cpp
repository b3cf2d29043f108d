/*
 * Exercises TerminalBuffer, where appended pieces join one open line until ensure_new_line ends
 * it. Lines are found by a number that stays theirs when older lines are dropped, and each line
 * offers a shared render cache through spans(). The tests cover joining, dropping, line
 * operations, selection and replacing the open tail. Several of them hold a line or a cache while
 * the buffer goes on changing, because what a holder sees must stay as it was.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "core/src/terminal_buffer.h"

using namespace tavrin_core::terminal_buffer;
using tavrin_core::make_shared_string;
using tavrin_core::session::styled_line::AnsiColor;
using tavrin_core::session::styled_line::Color;
using tavrin_core::session::styled_line::Style;
using tavrin_core::session::styled_line::VtSpan;

namespace {

// S and N differ in both colours, so runs can be told apart in the cache: S becomes 0,170,0 on a
// transparent background, N becomes 255,0,0 on 85,85,255.
const Style S{Color::Ansi{AnsiColor::Green, false}, Color::DefaultBackground{}};
const Style N{Color::Rgb{255, 0, 0}, Color::Ansi{AnsiColor::Blue, true}};

StyledLine styled(std::string_view text, const std::vector<VtSpan>& spans, std::optional<std::string_view> raw = {}) {
    return StyledLine(text, spans, raw);
}
// One run in S covers the whole text. Its end is counted in bytes, not characters, so "héllo" gets
// a run from 0 to 6.
StyledLine plain(std::string text) {
    size_t n = text.size();
    return styled(std::move(text), {{S, 0, n}}, "raw");
}

// Appends each text as a complete line.
TerminalBuffer with_lines(std::initializer_list<const char*> texts, size_t max_lines = 10000) {
    TerminalBuffer buffer(max_lines);
    for (const char* t : texts) {
        buffer.append(plain(t));
        buffer.ensure_new_line();
    }
    return buffer;
}

// line() gives null for a number that is not held; the marker turns that into a readable mismatch
// instead of a crash.
std::string text_of(const TerminalBuffer& b, uint64_t n) {
    return b.line(n) ? std::string(b.line(n)->line.text()) : "<none>";
}

}  // namespace

TEST(TerminalBuffer, CompleteLinesGetNumbersFromOne) {
    TerminalBuffer buffer(10000);
    buffer.ensure_new_line();  // on an empty buffer it only sets the flag
    auto a = plain("A");
    buffer.append(a);
    buffer.ensure_new_line();
    buffer.append(plain("B"));
    buffer.ensure_new_line();
    buffer.ensure_new_line();  // twice is once
    EXPECT_EQ(buffer.total_lines(), 2u);
    EXPECT_TRUE(buffer.last_line_complete());
    EXPECT_TRUE(buffer.line(1)->line.same_line(a));  // stored by reference
    EXPECT_EQ(text_of(buffer, 2), "B");
    // Numbers start at 1, so 0 is as much out of range as 3, and both give null.
    EXPECT_EQ(buffer.line(0), nullptr);
    EXPECT_EQ(buffer.line(3), nullptr);
}

TEST(TerminalBuffer, PartialLineJoinsWhatFollows) {
    TerminalBuffer buffer(10000);
    buffer.append(styled("Prompt> ", {{S, 0, 8}}, "Prompt> "));
    // The runs of a joined piece move by the 8 bytes already in the line: 0 to 3 becomes 8 to 11,
    // and 3 to 5 becomes 11 to 13.
    buffer.append(styled("abcde", {{N, 0, 3}, {S, 3, 5}}));  // no raw text
    buffer.ensure_new_line();
    buffer.append(styled("next", {{S, 0, 4}}));
    ASSERT_EQ(buffer.total_lines(), 2u);
    const BufferLine& joined = *buffer.line(1);
    EXPECT_EQ(joined.line.text(), "Prompt> abcde");
    EXPECT_EQ(std::vector<VtSpan>(joined.line.spans().begin(), joined.line.spans().end()),
              (std::vector<VtSpan>{{S, 0, 8}, {N, 8, 11}, {S, 11, 13}}));
    // A piece without raw text adds nothing here, so the raw text can be shorter than the shown
    // text.
    EXPECT_EQ(joined.line.raw(), "Prompt> ");
    ASSERT_EQ(joined.spans()->spans.size(), 3u);
    EXPECT_EQ(joined.spans()->spans[1].text, "abc");
    EXPECT_EQ(joined.spans()->spans[1].color, (Rgba8{255, 0, 0, 255}));
    EXPECT_EQ(joined.spans()->spans[1].background, (Rgba8{85, 85, 255, 255}));
    EXPECT_EQ(joined.spans()->spans[0].color, (Rgba8{0, 170, 0, 255}));
    EXPECT_EQ(joined.spans()->spans[0].background.a, 0.0f);  // default background is transparent

    // Raw texts join in order and gaps are skipped. The result is unset, not empty, when no piece
    // had any, as the second buffer shows.
    TerminalBuffer raws(10);
    raws.append(styled("a", {}, "r1"));
    raws.append(styled("b", {}, "r2"));
    raws.append(styled("c", {}));
    EXPECT_EQ(raws.line(1)->line.raw(), "r1r2");
    TerminalBuffer none(10);
    none.append(styled("a", {}));
    none.append(styled("b", {}));
    EXPECT_FALSE(none.line(1)->line.raw().has_value());
}

// The render cache as plain values: each run's text and colours.
std::vector<std::string> cache_of(const DisplaySpans& cache) {
    std::vector<std::string> out;
    for (const DisplaySpan& span : cache.spans) {
        std::string& value = out.emplace_back(span.text);
        value.append("|").append(std::to_string(span.color.r)).append(",").append(std::to_string(span.background.b));
    }
    return out;
}

TEST(TerminalBuffer, LongOpenLineGrowsWhileHeldSnapshotsStayAsTheyWere) {
    // Many pieces of one line (a server that never sends a line feed), with a
    // view holding the line and its cache half way, and pieces shared with
    // their sender: nothing anyone holds may change under them. Short pieces,
    // and pieces that take the line past the size where it moves to mappings
    // of its own.
    for (size_t scale : {size_t{1}, size_t{100}}) {
        SCOPED_TRACE(scale);
        TerminalBuffer buffer(10);
        std::string expected_text, expected_raw;
        std::vector<VtSpan> expected_spans;
        std::vector<StyledLine> sent;
        StyledLine held_line;
        std::shared_ptr<const DisplaySpans> held_cache;
        std::vector<std::string> held_cache_values;
        for (int i = 0; i < 3000; ++i) {
            // Lengths run through 1, 4, 7 and so on up to 19, times the scale, and the letter
            // changes with each piece, so a shift of one byte shows. The line ends at 29982 bytes
            // for scale 1 and a hundred times that for scale 100.
            std::string text((size_t(i % 7) * 3 + 1) * scale, char('a' + i % 26));
            size_t cut = text.size() / 2;
            std::optional<std::string> raw;
            if (i % 5 != 4) raw = fmt::format("r{}", i);  // some pieces without raw text
            auto piece = styled(text, {{i % 2 ? S : N, 0, cut}, {S, cut, text.size()}}, raw);
            // Has to run before expected_text grows below, because its size at this point is the
            // offset of the new piece.
            for (const VtSpan& run : piece.spans())
                expected_spans.push_back(
                    VtSpan{run.style, run.begin_pos + expected_text.size(), run.end_pos + expected_text.size()});
            expected_text += piece.text();
            if (piece.raw()) expected_raw += *piece.raw();
            // Keeping a copy means the buffer is not the only holder of the piece when it joins it
            // to the line.
            sent.push_back(piece);
            buffer.append(piece);
            if (i % 100 == 0) (void)buffer.line(1)->spans();  // a cache of its own follows the line
            // Taken with 1499 appends still to come, so the line and its cache are both held while
            // the buffer keeps growing. The cache's values are copied now, as the later comparison
            // needs a record that cannot change with it.
            if (i == 1500) {
                held_line = buffer.line(1)->line;
                held_cache = buffer.line(1)->spans();
                held_cache_values = cache_of(*held_cache);
            }
        }
        ASSERT_EQ(buffer.total_lines(), 1u);
        const StyledLine expected(expected_text, expected_spans, expected_raw);
        EXPECT_EQ(buffer.line(1)->line, expected);
        // The cache that followed the line through its growth must equal one made afresh from the
        // finished line.
        EXPECT_EQ(cache_of(*buffer.line(1)->spans()), cache_of(*BufferLine::from(buffer.line(1)->line).spans()));
        // Pieces 0 to 1500 are 1501 pieces of two runs each. Neighbouring runs of one style are
        // not merged, and an empty run counts too, such as 0 to 0 in a piece of one byte.
        EXPECT_EQ(held_line.spans().size(), 3002u);
        EXPECT_EQ(cache_of(*held_cache), held_cache_values);
        EXPECT_TRUE(held_cache->line.same_line(held_line));
        EXPECT_EQ(sent[0].text(), std::string(scale, 'a'));  // the first piece, joined onto, is unchanged
        EXPECT_EQ(sent[0].raw(), "r0");

        buffer.ensure_new_line();
        buffer.append(plain("next"));
        EXPECT_EQ(text_of(buffer, 2), "next");
        EXPECT_EQ(buffer.line(1)->line.text(), expected.text());
    }
}

TEST(TerminalBuffer, KeepsTheNewestMaxLinesAndTheirNumbers) {
    TerminalBuffer buffer(10000);
    for (int i = 1; i <= 10001; ++i) {
        buffer.append(plain(std::to_string(i)));
        buffer.ensure_new_line();
    }
    EXPECT_EQ(buffer.size(), 10000u);
    EXPECT_EQ(buffer.first_line_number(), 2u);
    EXPECT_EQ(text_of(buffer, 2), "2");
    EXPECT_EQ(text_of(buffer, 10001), "10001");
    EXPECT_EQ(buffer[0].line.text(), "2");
    // Operations go by number, not by place. If number 1 were taken as the oldest held line, "2"
    // would lose its only character and the last check would fail.
    buffer.perform_line_operation(1, LineOperation::Remove{0, 1});  // dropped: nothing happens
    buffer.perform_line_operation(10002, LineOperation::Gag{});
    buffer.perform_line_operation(0, LineOperation::Gag{});
    for (size_t i = 0; i < buffer.size(); ++i) ASSERT_FALSE(buffer[i].gagged);
    EXPECT_EQ(text_of(buffer, 2), "2");
}

TEST(TerminalBuffer, LineOperationsAndGag) {
    TerminalBuffer buffer = with_lines({"one", "two", "three"});
    buffer.perform_line_operation(2, LineOperation::Gag{});
    EXPECT_TRUE(buffer.line(2)->gagged);
    EXPECT_EQ(text_of(buffer, 2), "two");
    buffer.perform_line_operation(2, LineOperation::Insert{make_shared_string("X"), 0, 0, N});
    EXPECT_EQ(text_of(buffer, 2), "Xtwo");
    EXPECT_TRUE(buffer.line(2)->gagged);                          // stays gagged
    EXPECT_EQ(buffer.line(2)->spans()->spans.front().text, "X");  // render cache rebuilt
    // The highlight lies inside the only run of "three", so the untouched text on either side
    // becomes a run of its own, which makes three.
    buffer.perform_line_operation(3, LineOperation::Highlight{1, 3, N});
    EXPECT_EQ(buffer.line(3)->spans()->spans.size(), 3u);

    // An open gagged line that gets more text is shown again.
    TerminalBuffer open(10);
    open.append(plain("prompt"));
    open.perform_line_operation(1, LineOperation::Gag{});
    open.append(plain(" more"));
    EXPECT_FALSE(open.line(1)->gagged);
    EXPECT_EQ(text_of(open, 1), "prompt more");
}

TEST(TerminalBuffer, RenderCacheOutlivesTheLineItShowed) {
    TerminalBuffer buffer = with_lines({"hello"});
    // Replacing the text gives the line a new cache. This one stays alive through its shared
    // pointer, together with the text its runs show.
    auto cache = buffer.line(1)->spans();  // what a view may keep
    buffer.perform_line_operation(1, LineOperation::Replace{make_shared_string("J"), 0, 5});
    EXPECT_EQ(cache->spans[0].text, "hello");
    EXPECT_EQ(buffer.line(1)->spans()->spans[0].text, "J");
}

TEST(TerminalBuffer, SelectedText) {
    TerminalBuffer buffer(4);
    for (const char* t : {"line one", "line two", "line three", "line four", "line five"}) {
        buffer.append(plain(t));
        buffer.ensure_new_line();
    }
    buffer.append(plain("héllo"));  // line 6; lines 3 to 6 held
    // Each end is a line number and a byte offset, and the end offset is exclusive: from 3,2 to
    // 5,4 the last line gives its bytes 0 to 3, "line".
    auto selected = [](uint64_t l1, size_t o1, uint64_t l2, size_t o2) {
        return Selection(Selection::Selected{{l1, o1}, {l2, o2}});
    };
    struct Case {
        const char* name;
        Selection selection;
        std::optional<std::string> text;
    };
    for (const Case& c : std::vector<Case>{
             {"no selection", Selection{}, std::nullopt},
             {"across lines", selected(3, 2, 5, 4), std::string("ne three\nline four\nline")},
             {"while dragging", Selection::Selecting{{3, 0}, {3, 0}, {3, 4}}, std::string("line")},
             {"one position", selected(4, 3, 4, 3), std::string("")},
             {"end line before start line", selected(5, 0, 4, 2), std::nullopt},
             {"end column before start column", selected(4, 5, 4, 2), std::string("")},
             {"columns past the end clamp", selected(5, 5, 5, 99), std::string("five")},
             {"dropped lines are left out", selected(1, 3, 4, 4), std::string("line three\nline")},
             {"lines past the newest are left out", selected(6, 0, 9, 1), std::string("héllo")},
             {"column inside a character snaps back", selected(6, 2, 6, 4), std::string("él")},
             {"selection of a character", selected(6, 1, 6, 3), std::string("é")},
         }) {
        EXPECT_EQ(buffer.selected_text(c.selection), c.text) << c.name;
    }
}

// A server line shown open and then ended: the shown tail of the open line
// gives way to the whole line, or to nothing.
TEST(TerminalBuffer, AnOpenLineGivesWayToTheWholeLine) {
    struct Case {
        std::vector<std::string> open;  // appended without a line end
        size_t shown;
        std::optional<std::string> line;
        std::vector<std::string> lines;  // after it, "before" first
        uint64_t total;
    };
    // The shown count is in bytes from the end of the open line: "keep-mid" less 4 leaves "keep",
    // and "whole" is joined to that. If nothing is left and no line follows, the open line goes
    // and gives its number back, so the total returns to 1.
    const std::vector<Case> cases = {
        {{"[P]PRM-a"}, 8, "[P]PRM-a-b", {"before", "[P]PRM-a-b"}, 2},
        {{"L1", "38"}, 4, std::nullopt, {"before"}, 1},
        {{"keep", "-mid"}, 4, "whole", {"before", "keepwhole"}, 2},
        {{"keep", "-mid"}, 4, std::nullopt, {"before", "keep"}, 2},
        {{"ab"}, 99, "x", {"before", "x"}, 2},  // more than the line: the whole line
        {{}, 3, "new", {"before", "new"}, 2},   // no open line: appended
        {{}, 3, std::nullopt, {"before"}, 1},
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        TerminalBuffer buffer = with_lines({"before"});
        for (const auto& piece : c.open) buffer.append(plain(piece));
        std::optional<StyledLine> line;
        if (c.line) line = plain(*c.line);
        buffer.replace_open_line(c.shown, line);
        std::vector<std::string> lines;
        for (size_t n = 0; n < buffer.size(); ++n) lines.emplace_back(buffer[n].line.text());
        EXPECT_EQ(lines, c.lines) << i;
        EXPECT_EQ(buffer.total_lines(), c.total) << i;
        // Picks the cases where the new line takes the place of the entire open line. Where "keep"
        // remains, the two are joined into a new line, so identity cannot be expected.
        if (line && c.shown >= 4 && c.open.size() == 1) {
            EXPECT_TRUE(buffer.line(2)->line.same_line(*line)) << i;  // kept, not copied
        }
        // What comes next starts a line of its own when the open line went or was replaced.
        buffer.ensure_new_line();
        buffer.append(plain("next"));
        EXPECT_EQ(text_of(buffer, buffer.total_lines()), "next") << i;
        EXPECT_EQ(buffer.total_lines(), c.total + 1) << i;
    }
}
