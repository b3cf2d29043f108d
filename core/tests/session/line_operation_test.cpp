/*
 * The tests apply edit operations to styled lines and compare the resulting text and runs with
 * values written out by hand. Most cases go through a table, while a brute-force loop covers
 * offsets that fall inside characters, are reversed or lie past the end. Both share one soundness
 * check on the result. Later tests cover edits queued one after another, where each edit's offsets
 * count in the text left by the edit before it, and then how lines are built and joined, including
 * what becomes of their raw text. All offsets are byte offsets into UTF-8 text, not character
 * counts.
 */
#include <gtest/gtest.h>

#include "core/src/error.h"
#include "core/src/session/runtime/line_operation.h"

using namespace tavrin_core::session::styled_line;
using tavrin_core::is_valid_utf8;
using tavrin_core::make_shared_string;
using tavrin_core::session::runtime::line_operation::LineOperation;
using tavrin_core::session::styled_line::Color;

namespace {

const Style D = default_style();
// S marks the runs a test line starts with and N mostly the style an edit brings in. They differ
// in both colours, so an expected run shows which of the two supplied its style.
const Style S{Color::Ansi{AnsiColor::Red, true}, Color::DefaultBackground{}};
const Style N{Color::Rgb{1, 2, 3}, Color::Ansi{AnsiColor::Blue, false}};

// Lines built here get the same raw text, which differs from their text. The table can then check
// that an edit to the text leaves the raw text as it was.
StyledLine line(std::string_view text, const std::vector<VtSpan>& spans) {
    return StyledLine(text, spans, "raw bytes");
}

std::vector<VtSpan> runs_of(const StyledLine& l) {
    return {l.spans().begin(), l.spans().end()};
}

// A line is sound when its runs lie within the text, in order, without overlap,
// on character boundaries, and its text is UTF-8.
void expect_sound(const StyledLine& l) {
    EXPECT_TRUE(is_valid_utf8(l.text())) << debug_string(l);
    // Starting at 0 and comparing with "not less than" lets runs leave gaps and lets a run be
    // empty, such as 2 to 2. A run that begins before the previous one ended fails.
    size_t last_end = 0;
    for (const VtSpan& s : l.spans()) {
        EXPECT_LE(s.begin_pos, s.end_pos) << debug_string(l);
        EXPECT_LE(s.end_pos, l.text().size()) << debug_string(l);
        EXPECT_GE(s.begin_pos, last_end) << debug_string(l);
        // An offset is on a boundary when snapping leaves it where it is. In "aéb" the é takes
        // bytes 1 and 2, so an offset of 2 would snap to 1 and fail here.
        EXPECT_EQ(snap_to_char_boundary(l.text(), s.begin_pos), s.begin_pos) << debug_string(l);
        EXPECT_EQ(snap_to_char_boundary(l.text(), s.end_pos), s.end_pos) << debug_string(l);
        last_end = s.end_pos;
    }
}

// The input and the operation go in; text and spans are what must come out. Spans count bytes in
// the edited text, not in the input.
struct Case {
    const char* name;
    StyledLine input;
    LineOperation op;
    std::string text;
    std::vector<VtSpan> spans;
};

}  // namespace

TEST(LineOperation, ApplyTable) {
    auto abcdef = line("abcdef", {{S, 0, 6}});
    auto goblin = line("You see a goblin.", {{S, 0, 17}});
    auto two_runs = line("abcdef", {{S, 0, 3}, {N, 3, 6}});
    auto str = [](const char* s) { return make_shared_string(s); };
    // Runs after an edit shift by the change in length. Removing 2 to 4 from S 0-3 and N 3-6
    // leaves S 0-2, and N's bytes 4-6 move back to 2-4. Pieces on either side of a replacement
    // stay separate even in the same style, while a removal inside one run leaves one run. An
    // offset inside a character moves back to its start: in "é€x", 1 becomes 0 and 4 becomes 2, so
    // only é is highlighted.
    std::vector<Case> cases = {
        {"insert in a run splits it",
         abcdef,
         LineOperation::Insert{str("XY"), 2, 2, N},
         "abXYcdef",
         {{S, 0, 2}, {N, 2, 4}, {S, 4, 8}}},
        {"insert past the end appends",
         abcdef,
         LineOperation::Insert{str("XY"), 100, 100, N},
         "abcdefXY",
         {{S, 0, 6}, {N, 6, 8}}},
        {"insert over a range replaces it",
         two_runs,
         LineOperation::Insert{str("Z"), 1, 5, N},
         "aZf",
         {{S, 0, 1}, {N, 1, 2}, {N, 2, 3}}},
        {"replace uses the first run's style",
         goblin,
         LineOperation::Replace{str("orc"), 10, 16},
         "You see a orc.",
         {{S, 0, 10}, {S, 10, 13}, {S, 13, 14}}},
        {"replace by nothing adds no run",
         abcdef,
         LineOperation::Replace{str(""), 2, 4},
         "abef",
         {{S, 0, 2}, {S, 2, 4}}},
        {"replace on a line without runs uses the default style",
         line("abc", {}),
         LineOperation::Replace{str("X"), 1, 2},
         "aXc",
         {{D, 1, 2}}},
        {"highlight splits the run",
         abcdef,
         LineOperation::Highlight{2, 4, N},
         "abcdef",
         {{S, 0, 2}, {N, 2, 4}, {S, 4, 6}}},
        {"highlight across two runs",
         two_runs,
         LineOperation::Highlight{1, 5, N},
         "abcdef",
         {{S, 0, 1}, {N, 1, 5}, {N, 5, 6}}},
        {"highlight clamps its end", abcdef, LineOperation::Highlight{4, 50, N}, "abcdef", {{S, 0, 4}, {N, 4, 6}}},
        {"highlight past the end changes nothing", abcdef, LineOperation::Highlight{8, 10, N}, "abcdef", {{S, 0, 6}}},
        {"highlight reversed changes nothing", abcdef, LineOperation::Highlight{4, 2, N}, "abcdef", {{S, 0, 6}}},
        {"remove across two runs", two_runs, LineOperation::Remove{2, 4}, "abef", {{S, 0, 2}, {N, 2, 4}}},
        {"remove inside one run", abcdef, LineOperation::Remove{1, 3}, "adef", {{S, 0, 4}}},
        {"remove drops runs within the range",
         line("abcdef", {{S, 0, 2}, {N, 2, 2}, {N, 2, 4}, {S, 4, 6}}),
         LineOperation::Remove{2, 4},
         "abef",
         {{S, 0, 2}, {S, 2, 4}}},
        {"remove reversed changes nothing", abcdef, LineOperation::Remove{4, 2}, "abcdef", {{S, 0, 6}}},
        // Offsets from scripts are not checked: inside a character, reversed, or past the end.
        {"insert inside a character snaps back",
         line("aéb", {{S, 0, 4}}),
         LineOperation::Insert{str("X"), 2, 2, N},
         "aXéb",
         {{S, 0, 1}, {N, 1, 2}, {S, 2, 5}}},
        {"reversed insert is an insertion at its start",
         abcdef,
         LineOperation::Insert{str("X"), 4, 1, N},
         "abcdXef",
         {{S, 0, 4}, {N, 4, 5}, {S, 5, 7}}},
        {"highlight inside characters snaps both ends",
         line("é€x", {{S, 0, 6}}),
         LineOperation::Highlight{1, 4, N},
         "é€x",
         {{N, 0, 2}, {S, 2, 6}}},
        {"remove inside a character keeps it whole",
         line("a€b", {{S, 0, 5}}),
         LineOperation::Remove{2, 5},
         "a",
         {{S, 0, 1}}},
        {"remove with a huge end clamps", abcdef, LineOperation::Remove{3, SIZE_MAX}, "abc", {{S, 0, 3}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto out = c.op.apply(c.input);
        // This has to be an assertion that ends the test, because the lines below dereference the
        // result.
        ASSERT_TRUE(out.has_value());
        EXPECT_EQ((*out).text(), c.text);
        EXPECT_EQ(runs_of(*out), c.spans) << debug_string(*out);
        EXPECT_EQ((*out).raw(), c.input.raw());
        expect_sound(*out);
    }
    // A gag yields no line at all, so it can't be a table row: each row there expects a result.
    EXPECT_FALSE(LineOperation(LineOperation::Gag{}).apply(abcdef).has_value());
    EXPECT_EQ(abcdef.text(), "abcdef");  // the input line is never changed
}

TEST(LineOperation, ArbitraryOffsetsKeepMultiByteLinesSound) {
    // The characters take 2, 3, 1 and 4 bytes, so the text is 10 bytes long and its boundaries are
    // 0, 2, 5, 6 and 10.
    auto l = line("é€x😀", {{S, 0, 2}, {N, 2, 5}, {S, 5, 10}});
    const size_t n = l.text().size();
    // Both offsets run from 0 to 12, two past the end, which gives 169 pairs for each of the four
    // operations. Pairs with b above e are included.
    for (size_t b = 0; b <= n + 2; ++b)
        for (size_t e = 0; e <= n + 2; ++e)
            for (const LineOperation& op :
                 {LineOperation(LineOperation::Insert{make_shared_string("Ω"), b, e, N}),
                  LineOperation(LineOperation::Replace{make_shared_string(""), b, e}),
                  LineOperation(LineOperation::Highlight{b, e, N}), LineOperation(LineOperation::Remove{b, e})}) {
                SCOPED_TRACE(debug_string(op));
                // Dereferencing without a check relies on the list above holding no gag, the
                // operation that returns no line.
                const StyledLine out = *op.apply(l);
                expect_sound(out);
                // The text alone, as scripts read it, is worked out the same way.
                std::string text(l.text());
                // This edits the string in place, so each operation starts from a fresh copy of
                // the line's text.
                op.apply_to_text(text);
                EXPECT_EQ(text, out.text());
            }
}

// What scripts read of the line being processed: its text with the edits
// queued so far, each on the text the ones before it left.
TEST(PendingOperations, TheTextIsTheLineWithTheEditsQueuedSoFar) {
    using tavrin_core::session::runtime::line_operation::PendingOperations;
    const StyledLine l = line("foo bar", {{S, 0, 7}});
    PendingOperations pending;
    EXPECT_EQ(pending.text(l), "foo bar");
    pending.push(LineOperation::Insert{make_shared_string("[X]"), 0, 0, N});
    EXPECT_EQ(pending.text(l), "[X]foo bar");
    // A highlight changes no text, and neither does the gag below, but both are still counted
    // among the queued edits.
    pending.push(LineOperation::Highlight{0, 3, N});
    // The offsets count in "[X]foo bar", where "bar" sits at 7 to 10. On "0123456789" the same
    // queue first makes "[X]0123456789", so 7 to 10 covers "456", and the last removal then strips
    // the prefix.
    pending.push(LineOperation::Replace{make_shared_string("BAR"), 7, 10});
    pending.push(LineOperation::Gag{});
    pending.push(LineOperation::Remove{0, 3});
    EXPECT_EQ(pending.text(l), "foo BAR");
    // Another line: the same edits, on its own text.
    EXPECT_EQ(pending.text(line("0123456789", {})), "0123BAR789");
    // Taking the edits empties the queue, so the text asked for next is the plain line again. A
    // text remembered from the earlier edits would fail that check.
    EXPECT_EQ(pending.take().size(), 5u);
    EXPECT_TRUE(pending.empty());
    EXPECT_EQ(pending.text(l), "foo bar");
    pending.push(LineOperation::Remove{0, 4});
    EXPECT_EQ(pending.text(l), "bar");
}

TEST(StyledLine, EchoAndWarnLines) {
    // An empty echo still carries one run, from 0 to 0, in the echo colour, rather than no runs.
    EXPECT_EQ(StyledLine::from_echo_str(""),
              (StyledLine("", {{Style{Color::Echo{}, Color::DefaultBackground{}}, 0, 0}})));
    auto warn = StyledLine::from_warn_str("oops");
    EXPECT_EQ(runs_of(warn), (std::vector<VtSpan>{{Style{Color::Warn{}, Color::DefaultBackground{}}, 0, 4}}));
    EXPECT_FALSE(warn.raw().has_value());
}

TEST(StyledLine, RawTextThatIsTheTextIsKeptOnceAndJoinsAsBefore) {
    // Pieces as (text, raw): "=" gives raw text equal to the text, "-" none;
    // the joined raw text is that of the pieces listed, in order.
    using Pieces = std::vector<std::pair<std::string, std::string>>;
    // raw_of gives the positions of the pieces whose raw text must appear in the result. No list
    // at all means that the joined line must have no raw text.
    struct Case {
        const char* name;
        Pieces pieces;
        std::optional<std::vector<int>> raw_of;
    };
    // A piece without raw text adds nothing to the joined raw text but doesn't discard what the
    // others bring: "ab", none, "ef" gives "abef".
    for (const auto& c : {
             Case{"both plain", Pieces{{"ab", "="}, {"cd", "="}}, std::vector{0, 1}},
             Case{"plain, then coloured", Pieces{{"ab", "="}, {"cd", "\x1b[31mcd"}}, std::vector{0, 1}},
             Case{"coloured, then plain", Pieces{{"ab", "\x1b[1mab"}, {"cd", "="}}, std::vector{0, 1}},
             Case{"plain, then none", Pieces{{"ab", "="}, {"cd", "-"}}, std::vector{0}},
             Case{"plain, none, plain", Pieces{{"ab", "="}, {"cd", "-"}, {"ef", "="}}, std::vector{0, 2}},
             Case{"none, then plain", Pieces{{"ab", "-"}, {"cd", "="}}, std::vector{1}},
             Case{"none at all", Pieces{{"ab", "-"}, {"cd", "-"}}, std::nullopt},
         }) {
        SCOPED_TRACE(c.name);
        // Small pieces, and pieces that take the line into mappings of its own.
        for (size_t scale : {size_t{1}, size_t{1} << 19}) {
            SCOPED_TRACE(scale);
            StyledLine joined;
            std::string expected_text;
            std::vector<std::string> raws;
            for (const auto& [text, raw] : c.pieces) {
                std::string t, r;
                // The comma makes both strings grow on each pass. For "-" r fills with dashes that
                // are never used, since the line below then passes no raw text. At the larger
                // scale a two-byte piece becomes 1 MiB.
                for (size_t i = 0; i < scale; ++i) t += text, r += raw == "=" ? text : raw;
                joined.append(StyledLine(t, {}, raw == "-" ? std::nullopt : std::optional<std::string_view>(r)));
                expected_text += t;
                // Pieces without raw text are pushed too, so that positions here match those in
                // raw_of.
                raws.push_back(r);
            }
            EXPECT_EQ(joined.text(), expected_text);
            if (!c.raw_of) {
                EXPECT_FALSE(joined.raw().has_value());
                continue;
            }
            std::string expected_raw;
            for (int i : *c.raw_of) expected_raw += raws[static_cast<size_t>(i)];
            ASSERT_TRUE(joined.raw().has_value());
            EXPECT_TRUE(*joined.raw() == expected_raw);
        }
    }
    // A line joined onto itself, past the size of a mapping.
    StyledLine self("ab", {}, std::string_view("ab"));
    // Each pass doubles the line, from 2 bytes to 8,388,608 after 22 passes. The append must cope
    // with its source being the line it is growing.
    for (int i = 0; i < 22; ++i) self.append(self);
    EXPECT_EQ(self.text().size(), size_t{2} << 22);
    // The comparison also fails if the raw text was lost, since an empty optional never equals a
    // value.
    EXPECT_TRUE(self.raw() == self.text());
}
