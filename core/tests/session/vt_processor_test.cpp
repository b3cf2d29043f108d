/*
 * Feeds raw server bytes to a VtProcessor and compares the lines, partial lines and echo changes
 * it returns with a written-out list. Both run() and the VtHoldTimes fixture flatten results
 * through add_read(), which ends each read with a flush entry, so the lists pin the order of items
 * and also the read in which each one came out. The tables are fed in bulk and byte by byte
 * against the same expectation. Further tests cover size limits, time limits with the time passed
 * in, random splits, and the bound on stored raw text.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <tuple>
#include <utility>

#include "core/src/session/connection/vt_processor.h"
#include "core/src/tagged_union.h"
#include "test_support/src/log_capture.h"

using namespace tavrin_core::session::styled_line;
using tavrin_core::get_if;
using tavrin_core::session::connection::vt_processor::Decoded;
using tavrin_core::session::connection::vt_processor::VtProcessor;
namespace telnet = tavrin_core::session::connection::telnet;
using tavrin_core::session::styled_line::Color;

namespace {

const Style D = default_style();
// Only the foreground differs from case to case; the background stays at its default.
Style fg(Color c) {
    return Style{c, Color::DefaultBackground{}};
}
const Style Red = fg(Color::Ansi{AnsiColor::Red, false});
const Style RedBright = fg(Color::Ansi{AnsiColor::Red, true});

// What the processor returned, one entry per item: "line", "partial", "echo on"
// or "echo off"; "flush" marks the end of each read.
struct Sent {
    std::string kind;
    StyledLine line;
    // Echo and flush entries carry a default line, so for them the comparison comes down to kind.
    bool operator==(const Sent&) const = default;
};

// Used by gtest to print both lists when a comparison fails.
std::ostream& operator<<(std::ostream& os, const Sent& s) {
    return os << s.kind << " " << debug_string(s.line);
}

// Span positions are byte offsets into text, not characters: "é!" is covered by one span from 0 to
// 3. The raw text is given without its line end.
Sent line(std::string_view text, const std::vector<VtSpan>& spans, std::string_view raw) {
    return {"line", StyledLine(text, spans, raw)};
}
Sent partial(std::string_view text, const std::vector<VtSpan>& spans, std::string_view raw) {
    return {"partial", StyledLine(text, spans, raw)};
}
const Sent flush{"flush", {}};
const Sent echo_on{"echo on", {}};
const Sent echo_off{"echo off", {}};

void add_read(std::vector<Sent>& out, const std::vector<Decoded>& read) {
    for (const Decoded& item : read) {
        if (auto* l = get_if<Decoded::Line>(item))
            out.push_back({"line", l->line});
        else if (auto* p = get_if<Decoded::PartialLine>(item))
            out.push_back({"partial", p->line});
        else if (auto* e = get_if<Decoded::ServerEcho>(item))
            out.push_back(e->on ? echo_on : echo_off);
    }
    // Added even when the read gave nothing. A lone flush is how a case shows that bytes were held
    // back, as after a read of just "\xC3".
    out.push_back(flush);
}

enum class Feed { Bulk, ByteByByte };

// Feeds each string as one read and returns everything the reads gave.
std::vector<Sent> run(const std::vector<std::string>& reads, Feed feed = Feed::Bulk, Style* style_after = nullptr) {
    // One processor serves all the reads of a case, so a style, a half character or an open escape
    // sequence carries over from one read to the next.
    VtProcessor vt;
    std::vector<Sent> sent;
    for (const std::string& read : reads) {
        if (feed == Feed::Bulk) {
            vt.process(std::span(reinterpret_cast<const uint8_t*>(read.data()), read.size()));
        } else {
            for (char c : read) vt.process_byte(static_cast<uint8_t>(c));
        }
        // Called once per read in both modes, never once per byte; that keeps the partial lines
        // and flush entries of the two modes comparable.
        add_read(sent, vt.finish_read());
    }
    if (style_after) *style_after = vt.current_style();
    return sent;
}

struct Case {
    const char* name;
    std::vector<std::string> reads;
    std::vector<Sent> sent;
};

}  // namespace

TEST(VtProcessor, ByteStreamsToLines) {
    const std::string esc = "\x1b";
    // The "0;" counts towards the bound too, hence the minus 2: the content is exactly
    // kMaxStringBytes long.
    const std::string string_on_bound = esc + "]0;" + std::string(vt_parser::Parser::kMaxStringBytes - 2, 'T');
    // A colour sequence ahead of any text leaves an empty span of the old style in front, such as
    // {D, 0, 0}, even if the style does not change. A line that merely starts in a carried-over
    // style has no such span. Literals are split after some \x escapes because C++ would read a
    // following b, c, d, e or f as one more hex digit.
    std::vector<Case> cases = {
        {"plain line, CR dropped", {"Hello\r\n"}, {line("Hello", {{D, 0, 5}}, "Hello"), flush}},
        {"colour runs, raw keeps the escapes",
         {esc + "[1;31mRed " + esc + "[0mplain\n"},
         {line("Red plain", {{D, 0, 0}, {RedBright, 0, 4}, {D, 4, 9}}, esc + "[1;31mRed " + esc + "[0mplain"), flush}},
        {"style carries over the line end",
         {esc + "[31mA\nB\n"},
         {line("A", {{D, 0, 0}, {Red, 0, 1}}, esc + "[31mA"), line("B", {{Red, 0, 1}}, "B"), flush}},
        {"unsupported code anywhere leaves the style",
         {esc + "[0;44mX\n"},
         {line("X", {{D, 0, 0}, {D, 0, 1}}, esc + "[0;44mX"), flush}},
        {"ESC[m resets",
         {esc + "[31mA" + esc + "[mB\n"},
         {line("AB", {{D, 0, 0}, {Red, 0, 1}, {D, 1, 2}}, esc + "[31mA" + esc + "[mB"), flush}},
        {"prompt then its answer",
         {"login: ", "bob\n"},
         {partial("login: ", {{D, 0, 7}}, "login: "), flush, line("bob", {{D, 0, 3}}, "bob"), flush}},
        {"read ending with a line feed sends no partial", {"a\n"}, {line("a", {{D, 0, 1}}, "a"), flush}},
        {"TAB stays in raw only, CR in neither", {"a\tb\r\n"}, {line("ab", {{D, 0, 2}}, "a\tb"), flush}},
        {"UTF-8 split across reads is decoded whole",
         {"\xC3", "\xA9!\n"},
         {flush, line("é!", {{D, 0, 3}}, "é!"), flush}},
        {"escape split across reads; its start waits in raw",
         {"x\n" + esc + "[3", "1mX\n"},
         {line("x", {{D, 0, 1}}, "x"), flush, line("X", {{D, 0, 0}, {Red, 0, 1}}, esc + "[31mX"), flush}},
        {"invalid UTF-8 becomes U+FFFD",
         {"a\xFE\xC3(b\n"},
         {line("a\xEF\xBF\xBD\xEF\xBF\xBD(b", {{D, 0, 9}}, "a\xEF\xBF\xBD\xEF\xBF\xBD(b"), flush}},
        {"invalid UTF-8 inside an escape sequence is replaced in raw only",
         {esc + "[1\x80m" + "caf\xC3\xA9\n"},
         {line("café", {{D, 0, 5}}, esc + "[1\xEF\xBF\xBDmcaf\xC3\xA9"), flush}},
        {"invalid raw bytes left by a read without text are replaced in the next line",
         {esc + "]0;\xC3" + esc + "\\", "\xC3\xA9\n"},
         {flush, line("é", {{D, 0, 2}}, esc + "]0;\xEF\xBF\xBD" + esc + "\\\xC3\xA9"), flush}},
        {"OSC, DCS and private CSI are swallowed",
         {esc + "]0;title\x07" + esc + "P1$qm" + esc + "\\" + esc + "[?25hhi\n"},
         {line("hi", {{D, 0, 2}}, esc + "]0;title\x07" + esc + "P1$qm" + esc + "\\" + esc + "[?25hhi"), flush}},
        {"an OSC on its bound is swallowed",
         {string_on_bound + "\x07" + "a\n"},
         {line("a", {{D, 0, 1}}, string_on_bound + "\x07" + "a"), flush}},
        {"C1 control (NEL) leaves no text",
         {"a\xC2\x85"
          "b\n"},
         {line("ab", {{D, 0, 2}},
               "a\xC2\x85"
               "b"),
          flush}},
        {"telnet negotiation before the banner is dropped",
         {"\xFF\xFB\x19\xFF\xFD\x19\xFF\xFD\x03\xFF\xFD\x18\xFF\xFD\x1F\xFF\xFD\x27\xFF\xFB\x2A\xFF\xFD\x2A"
          "Welcome\r\n"},
         {line("Welcome", {{D, 0, 7}}, "Welcome"), flush}},
        {"telnet keep-alive, subnegotiation and a command split across reads",
         {"ab\xFF\xF1"
          "c\xFF",
          "\xFA\x18\x01\xFF\xFF\xFF",
          "\xF0"
          "d\xFF",
          "\xFD",
          "\x01"
          "e\n"},
         {partial("abc", {{D, 0, 3}}, "abc"), flush, flush, partial("d", {{D, 0, 1}}, "d"), flush, flush,
          line("e", {{D, 0, 1}}, "e"), flush}},
        {"a command inside a subnegotiation ends it and is read as a command",
         {"ab\xFF\xFA\xC9"
          "Core.Hello {}\xFF\xFF"
          "c\xFF\xF9"
          "cd\xFF\xFA\x18\xFF\xFB\x01"
          "ef\n"},
         {echo_on, line("abcdef", {{D, 0, 6}}, "abcdef"), flush}},
        {"IAC WILL ECHO at a prompt comes after the lines before it and before the prompt",
         {"Welcome\r\nPassword: \xFF\xFB\x01"},
         {line("Welcome", {{D, 0, 7}}, "Welcome"), echo_on, partial("Password: ", {{D, 0, 10}}, "Password: "), flush}},
        {"IAC WONT ECHO split across reads, then the rest of the line",
         {"\xFF\xFC", "\x01\r\nWelcome\r\n"},
         {flush, echo_off, line("", {{D, 0, 0}}, ""), line("Welcome", {{D, 0, 7}}, "Welcome"), flush}},
        {"two changes in one read keep their places; DO, DONT and other options say nothing",
         {"a\xFF\xFB\x01"
          "b\n\xFF\xFD\x01\xFF\xFE\x01\xFF\xFB\x03"
          "c\xFF\xFC\x01"
          "d\n"},
         {echo_on, line("ab", {{D, 0, 2}}, "ab"), echo_off, line("cd", {{D, 0, 2}}, "cd"), flush}},
        {"IAC IAC before the bytes of WILL ECHO makes them data",
         {"\xFF\xFF\xFB\x01\n"},
         {line("\xEF\xBF\xBD\xEF\xBF\xBD", {{D, 0, 6}}, "\xEF\xBF\xBD\xEF\xBF\xBD\x01"), flush}},
        {"IAC IAC is one 0xFF data byte",
         {"a\xFF\xFF"
          "b\n"},
         {line("a\xEF\xBF\xBD"
               "b",
               {{D, 0, 5}},
               "a\xEF\xBF\xBD"
               "b"),
          flush}},
        {"CR, a telnet command and IAC IAC past the first sixteen bytes of a read",
         {"0123456789abcdefgh\rij\xFF\xF1kl\xFF\xFFm\r\nnext line of text, long\n"},
         {line("0123456789abcdefghijkl\xEF\xBF\xBDm", {{D, 0, 26}}, "0123456789abcdefghijkl\xEF\xBF\xBDm"),
          line("next line of text, long", {{D, 0, 23}}, "next line of text, long"), flush}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Both modes must give the identical list, so a difference between process() and
        // process_byte() fails here.
        EXPECT_EQ(run(c.reads, Feed::Bulk), c.sent);
        EXPECT_EQ(run(c.reads, Feed::ByteByByte), c.sent);
    }
}

// A string sequence or subnegotiation that passes its limit is given up: the
// bytes it held after its opener are decoded as output, in their place.
TEST(VtProcessor, AStringOrSubnegotiationPastItsLimitIsDecodedAsOutput) {
    const std::string esc = "\x1b";
    struct Opener {
        std::string name, bytes, raw;  // raw: what of the opener the raw text keeps
        size_t limit;
    };
    // The two openers differ in raw text: ESC ] is kept there, while the telnet bytes IAC SB never
    // appear, so that opener's raw is empty.
    for (const Opener& o : {Opener{"OSC", esc + "]", esc + "]", vt_parser::Parser::kMaxStringBytes},
                            Opener{"IAC SB", "\xFF\xFA", "", telnet::kSubnegotiationLimit}}) {
        // "one\r\ntwo\r\n" is 10 bytes, so with this filler the held bytes reach the limit exactly
        // and the "x" that follows is the first byte past it.
        const std::string filler(o.limit - 10, 'T');
        const std::string held = "one\r\ntwo\r\n" + filler;  // all it may hold
        // Offsets for the last line: the filler and "x" end at n + 1, and "red" takes the three
        // bytes up to n + 4.
        const size_t n = filler.size();
        // In the second case the read that holds just the filler gives a bare flush, since its
        // bytes are still held; they come out, text and raw, with the "x" of the third read.
        const std::vector<Case> cases = {
            {"in one read, with what follows",
             {"ab" + o.bytes + held + "x" + esc + "[31mred\n"},
             {line("abone", {{D, 0, 5}}, "ab" + o.raw + "one"), line("two", {{D, 0, 3}}, "two"),
              line(filler + "xred", {{D, 0, n + 1}, {Red, n + 1, n + 4}}, filler + "x" + esc + "[31mred"), flush}},
            // Raw bytes that went out with the partial line are not repeated.
            {"over three reads, the text before it sent as a partial line",
             {"ab" + o.bytes + "one\r\ntwo\r\n", filler, "x\n"},
             {partial("ab", {{D, 0, 2}}, "ab" + o.raw + (o.raw.empty() ? "" : "onetwo")), flush, flush,
              line("one", {{D, 0, 3}}, o.raw.empty() ? "one" : ""),
              line("two", {{D, 0, 3}}, o.raw.empty() ? "two" : ""), line(filler + "x", {{D, 0, n + 1}}, filler + "x"),
              flush}},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(o.name + ", " + c.name);
            // Created anew for each case, so the count below covers this case alone.
            tavrin_test::LogCapture capture;
            EXPECT_EQ(run(c.reads, Feed::Bulk), c.sent);
            EXPECT_EQ(run(c.reads, Feed::ByteByByte), c.sent);
            auto warnings = capture.messages("tavrin_core::session::connection");
            // One warning from each of the two runs above, not one per line that was released.
            ASSERT_EQ(warnings.size(), 2u);
            EXPECT_TRUE(
                warnings[0].ends_with("not ended within 65536 bytes: abandoned, its bytes and what follows are text"))
                << warnings[0];
        }
    }
    // Ended on the limit it is dropped as before; IAC IAC there is data after what it held.
    const std::string full(telnet::kSubnegotiationLimit, 'x');
    // U+FFFD is three bytes in UTF-8. The second case therefore has 2 bytes of "ab", the full
    // content, 3 for the replaced 0xFF and 1 for "c", which makes full.size() + 6.
    const std::string replacement = "\xEF\xBF\xBD";
    // Exactly at the limit, what comes next decides: IAC SE still ends the subnegotiation and its
    // content is dropped, while IAC IAC stands for one more data byte and so passes the limit.
    for (const Case& c : std::vector<Case>{
             {"subnegotiation ended on its limit",
              {"ab\xFF\xFA" + full + "\xFF\xF0" + "c\n"},
              {line("abc", {{D, 0, 3}}, "abc"), flush}},
             {"IAC IAC past the limit",
              {"ab\xFF\xFA" + full + "\xFF\xFF" + "c\n"},
              {line("ab" + full + replacement + "c", {{D, 0, full.size() + 6}}, "ab" + full + replacement + "c"),
               flush}},
         }) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(run(c.reads, Feed::Bulk), c.sent);
        EXPECT_EQ(run(c.reads, Feed::ByteByByte), c.sent);
    }
}

// A processor read as the connection reads it, timed by fixed time points.
class VtHoldTimes : public ::testing::Test {
protected:
    // The same steps as a bulk read in run(), but on a processor that lives for the whole test, so
    // that time can pass between reads.
    void read(const std::string& bytes) {
        vt.process(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
        add_read(sent, vt.finish_read());
    }
    void give_up_overdue(std::chrono::steady_clock::time_point now) {
        // With nothing overdue no entry is added, not even a flush. What is given up counts as a
        // read of its own and ends with one flush.
        if (auto given_up = vt.give_up_overdue(now)) add_read(sent, *given_up);
    }
    // What the reads and give-ups gave since the last call.
    std::vector<Sent> drain() { return std::exchange(sent, {}); }

    // A fixed start, so the tests neither read the clock nor sleep; each call is simply told what
    // time it is.
    const std::chrono::steady_clock::time_point t0 = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
    VtProcessor vt;
    std::vector<Sent> sent;
};

// Open for its time, a string sequence or subnegotiation is given up as well,
// and what it held is sent at once.
TEST_F(VtHoldTimes, WhatIsHeldPastItsTimeIsDecodedAsOutput) {
    using namespace std::chrono_literals;
    struct Opener {
        std::string bytes, warning, title, title_raw;
    };
    // What becomes text differs: after ESC ] the content "0;title" is printable, while the option
    // byte \x18 is a control character and shows up in the raw text only.
    for (const Opener& o :
         {Opener{"\x1b]0;", "Escape sequence (OSC) not ended within 1 s", "0;title", "\x1b]0;title"},
          Opener{"\xFF\xFA\x18", "Telnet subnegotiation (option 24) not ended within 1 s", "title", "\x18title"}}) {
        SCOPED_TRACE(o.warning);
        tavrin_test::LogCapture capture;
        read("ab\n" + o.bytes + "title");
        // The first call after the opener was read sets the start of the hold, so the deadline is
        // the time passed in plus one second.
        EXPECT_EQ(vt.hold_deadline(t0), t0 + 1s);
        // Still inside the open sequence, so these bytes are held as well; once released they end
        // the title's line and leave "> " as a partial line.
        read("\r\n> ");
        EXPECT_EQ(vt.hold_deadline(t0 + 500ms), t0 + 1s);  // the same one: its time runs from when it was seen
        give_up_overdue(t0 + 999ms);
        // Two flushes for two reads: the attempt at 999 ms released nothing and left no entry.
        EXPECT_EQ(drain(), (std::vector<Sent>{line("ab", {{D, 0, 2}}, "ab"), flush, flush}));
        // The deadline itself already counts as overdue.
        give_up_overdue(t0 + 1s);
        EXPECT_EQ(drain(), (std::vector<Sent>{line(o.title, {{D, 0, o.title.size()}}, o.title_raw),
                                              partial("> ", {{D, 0, 2}}, "> "), flush}));
        EXPECT_FALSE(vt.holding());
        EXPECT_EQ(vt.hold_deadline(t0 + 1s), std::nullopt);
        // Ends the open "> " line. The processor is shared by both passes of the loop, so without
        // this the next "ab" would join that line.
        read("\n");
        drain();
        auto warnings = capture.messages("tavrin_core::session::connection");
        ASSERT_EQ(warnings.size(), 1u);
        EXPECT_TRUE(warnings[0].starts_with(o.warning)) << warnings[0];
    }
    // One ended and another begun: the new one has its own time.
    read("\x1b]a");
    EXPECT_EQ(vt.hold_deadline(t0), t0 + 1s);
    // BEL ends the first string, and the second begins within the same read.
    read("\x07\x1b]b");
    // Timed afresh from this call: 600 ms plus one second. Had the old time been kept, the result
    // would be t0 + 1s.
    EXPECT_EQ(vt.hold_deadline(t0 + 600ms), t0 + 1600ms);
    // The first string's deadline, which must not touch the second one.
    give_up_overdue(t0 + 1s);
    EXPECT_TRUE(vt.holding());
    // A string and a subnegotiation open together: given up in the order they came.
    read("\xFF\xFA\x18t");
    // The subnegotiation seen now would be due at 1700 ms, but the string is due at 1600 ms, and
    // the earlier of the two is returned.
    EXPECT_EQ(vt.hold_deadline(t0 + 700ms), t0 + 1600ms);
    // Late enough for both to be overdue in one call.
    give_up_overdue(t0 + 1700ms);
    // Three flushes for the three reads, then a single one for both give-ups. The string's "b"
    // comes before the subnegotiation's "t", and the raw text still has the first string, which
    // was dropped from the text.
    EXPECT_EQ(drain(),
              (std::vector<Sent>{flush, flush, flush, partial("bt", {{D, 0, 2}}, "\x1b]a\x07\x1b]b\x18t"), flush}));
}

// A string opened by what an overdue subnegotiation held came no later than
// that: it is given up with it, not a second later.
TEST_F(VtHoldTimes, AStringInsideASubnegotiationPastItsTimeGoesWithIt) {
    using namespace std::chrono_literals;
    tavrin_test::LogCapture capture;
    // To the telnet layer the whole OSC is subnegotiation data; it is not seen as an escape
    // sequence until that data is released.
    read("\xFF\xFA\x18\x1b]0;title");
    EXPECT_EQ(vt.hold_deadline(t0), t0 + 1s);
    read("one\r\n");
    // Releasing the data opens the OSC at this very moment. With a fresh second of its own it
    // would still be holding, and the next check would fail.
    give_up_overdue(t0 + 1s);
    EXPECT_FALSE(vt.holding());
    std::vector<std::string> texts;
    for (const Sent& sent : drain())
        if (sent.kind == "line") texts.push_back(std::string(sent.line.text()));
    // The line end inside the held bytes completes the line, so text read before and after the OSC
    // opener's content joins up as "0;title" plus "one".
    EXPECT_EQ(texts, std::vector<std::string>{"0;titleone"});
    auto warnings = capture.messages("tavrin_core::session::connection");
    // One for each layer, the subnegotiation first because its release is what opened the string.
    ASSERT_EQ(warnings.size(), 2u);
    EXPECT_TRUE(warnings[0].starts_with("Telnet subnegotiation (option 24) not ended within 1 s")) << warnings[0];
    EXPECT_TRUE(warnings[1].starts_with("Escape sequence (OSC) not ended within 1 s")) << warnings[1];
}

TEST(VtProcessor, SgrColours) {
    const std::string esc = "\x1b";
    struct ColourCase {
        std::string input;
        Color expected;
    };
    const Color rgb_before = Color::Rgb{1, 2, 3};
    // A value over 255 wraps, so 300 becomes 300 - 256 = 44. Brightness survives a change of basic
    // colour (91 then 32 is bright green) but does not pass through an RGB colour. An incomplete
    // or unsupported code voids its whole sequence: in the last case neither the 0 nor the RGB
    // colour before the 44 takes effect, and red stays.
    for (const ColourCase& c : std::vector<ColourCase>{
             {esc + "[38;5;196m", Color::Rgb{213, 0, 0}},
             {esc + "[38;5;244m", Color::Rgb{133, 133, 133}},
             {esc + "[38;5;9m", Color::Ansi{AnsiColor::Red, true}},
             {esc + "[38;5;300m", Color::Ansi{AnsiColor::White, false}},
             {esc + "[38;2;300;0;0m", Color::Rgb{44, 0, 0}},
             {esc + "[31m" + esc + "[38;5m", Color::Ansi{AnsiColor::Red, false}},
             {esc + "[31m" + esc + "[38:5:196m", Color::Ansi{AnsiColor::Red, false}},
             {esc + "[31m" + esc + "[38;2;1;2m", Color::Ansi{AnsiColor::Red, false}},
             {esc + "[38;2;1;2;3m" + esc + "[1m", rgb_before},
             {esc + "[91m" + esc + "[32m", Color::Ansi{AnsiColor::Green, true}},
             {esc + "[38;2;1;2;3m" + esc + "[32m", Color::Ansi{AnsiColor::Green, false}},
             {esc + "[1;33m", Color::Ansi{AnsiColor::Yellow, true}},
             {esc + "[31;;1m", Color::Ansi{AnsiColor::Red, true}},
             {esc + "[31m" + esc + "[38;5;;1m", Color::Ansi{AnsiColor::Red, false}},
             {esc + "[31m" + esc + "[0;38;2;1;2;3;44m", Color::Ansi{AnsiColor::Red, false}},
         }) {
        Style style;
        // These inputs hold no text, so no span would show the colour; the processor's current
        // style is read instead.
        run({c.input}, Feed::Bulk, &style);
        // Prints the input without its ESC, so a failure message does not recolour the terminal.
        EXPECT_EQ(style.fg, c.expected) << c.input.substr(1);
        EXPECT_EQ(style.bg, Color(Color::DefaultBackground{}));
    }
}

TEST(VtProcessor, AnySplitOfTheStreamGivesTheSameLines) {
    // Puts something to cut in many places: two-, three- and four-byte characters, long escape
    // sequences, a telnet command, an OSC, invalid bytes and an unfinished character at the end.
    const std::string stream =
        "\x1b[1;32mGreen caf\xC3\xA9 \x1b[38;5;208mor\xE2\x82\xACnge\x1b[0m\r\n\xFF\xFB\x01plain\ttext\n"
        "\x1b]0;t\x07prompt> \xF0\x9F\x90\x89 \xE0\x80 bad \xC3";
    // A split moves text from complete lines into partial lines; joined again (as
    // the terminal buffer does), every byte of text keeps its style, and the raw
    // text is the same: a character cut by a read stays whole there too.
    auto joined = [](const std::vector<Sent>& sent) {
        // Starts with one open entry. Partial lines add to the last entry, and only a complete
        // line opens the next.
        std::vector<std::tuple<std::string, std::vector<Style>, std::string>> lines(1);
        for (const Sent& s : sent) {
            // The number of flushes depends on the split, so they cannot be part of the
            // comparison.
            if (s.kind == "flush") continue;
            auto& [text, styles, raw] = lines.back();
            text += s.line.text();
            // Spans are spread out to one style per byte, because a split may cut one span in two;
            // empty spans vanish this way.
            for (const VtSpan& span : s.line.spans())
                styles.insert(styles.end(), span.end_pos - span.begin_pos, span.style);
            raw += s.line.raw().value_or("<none>");
            if (s.kind == "line") lines.emplace_back();
        }
        return lines;
    };
    const auto whole = joined(run({stream}));
    // Two line feeds give two complete lines, and the prompt after them is the third, still open.
    ASSERT_EQ(whole.size(), 3u);
    // A fixed seed, so a failing split comes back on the next run.
    std::mt19937 rng(7);
    for (int trial = 0; trial < 200; ++trial) {
        std::vector<std::string> reads;
        size_t at = 0;
        while (at < stream.size()) {
            // Trials go in groups of four: two with reads of up to 12 bytes, then two with up to
            // 48. Feeding alternates with every trial, so both modes meet both sizes.
            size_t n = std::uniform_int_distribution<size_t>(1, trial % 4 < 2 ? 12 : 48)(rng);
            reads.push_back(stream.substr(at, n));
            at += n;
        }
        EXPECT_EQ(joined(run(reads, trial % 2 ? Feed::Bulk : Feed::ByteByByte)), whole);
    }
}

TEST(VtProcessor, RawTextOfEscapeOnlyReadsStaysBounded) {
    std::string colours;
    for (int i = 0; i < 100; ++i) colours += "\x1b[31m";  // 500 bytes, no text, no line end
    // 500,000 bytes of escapes in all, none of which can leave with a line before the last read.
    std::vector<std::string> reads(1000, colours);
    reads.push_back("x\n");
    auto sent = run(reads);
    // One flush for each of the 1000 escape reads, then the line at index 1000 and its own flush.
    ASSERT_EQ(sent.size(), 1002u);
    const StyledLine& x = sent[1000].line;
    EXPECT_EQ(x.text(), "x");
    // Leaves room for a full buffer, one more read of 500 bytes and the "x" itself; without a
    // bound the raw text would be about 500,000 bytes.
    EXPECT_LE(x.raw()->size(), VtProcessor::kBufferCapacity + colours.size() + 1);
    // The newest bytes are the ones kept, and the last escape sequence is still whole.
    EXPECT_TRUE(x.raw()->ends_with("\x1b[31mx"));
}
