#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/vt_parser/src/parser.h"

using vt_parser::CsiParam;
using vt_parser::Parser;

namespace {

// Writes every call as text: printed characters as they are (U+FFFD as "?"),
// controls as <xx>, CSI as [items|intermediates|final].
struct Recorder {
    std::string log;
    void print(char32_t c) {
        if (c == Parser::kReplacement)
            log += "?";
        else if (c < 0x80)
            log += static_cast<char>(c);
        else
            log += "U+" + std::to_string(static_cast<uint32_t>(c));
    }
    void print_run(std::string_view s) {
        // Spelled as `print` would have it, so both entries give one log.
        for (size_t i = 0; i < s.size();) {
            auto b = static_cast<unsigned char>(s[i]);
            if (b < 0x80) {
                log += s[i++];
                continue;
            }
            size_t len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
            char32_t c = b & (0x7F >> len);
            for (size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
            print(c);
            i += len;
        }
    }
    void execute(char32_t c) {
        char buf[8];
        snprintf(buf, sizeof buf, "<%02x>", static_cast<unsigned>(c));
        log += buf;
    }
    void csi_dispatch(std::span<const CsiParam> params, std::string_view intermediates, char final) {
        log += "[";
        for (size_t i = 0; i < params.size(); ++i) {
            if (i) log += " ";
            if (params[i].is_integer())
                log += std::to_string(params[i].value);
            else
                log += static_cast<char>(params[i].value);
        }
        log += '|';
        log += intermediates;
        log += '|';
        log += final;
        log += ']';
    }
};

// Feeds `bytes` as a caller must: a string sequence that refuses a byte is given
// up (logged as {kind}), the bytes it held are fed again, then the refused byte.
void feed(Parser& parser, Recorder& r, std::span<const uint8_t> bytes, bool bulk) {
    while (!bytes.empty()) {
        size_t taken = 0;
        if (bulk)
            taken = parser.advance_all(r, bytes).taken;
        else
            while (taken < bytes.size() && parser.advance(r, bytes[taken])) ++taken;
        if (taken == bytes.size()) return;
        Parser::GivenUp given_up = parser.give_up_string();
        r.log += '{';
        r.log += given_up.kind;
        r.log += '}';
        feed(parser, r, std::span(reinterpret_cast<const uint8_t*>(given_up.bytes.data()), given_up.bytes.size()),
             bulk);
        bytes = bytes.subspan(taken);
    }
}

std::span<const uint8_t> bytes_of(const std::string& s) {
    return std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size());
}

std::string parse(const std::string& input, bool bulk) {
    Parser parser;
    Recorder r;
    feed(parser, r, bytes_of(input), bulk);
    return r.log;
}

// In bulk, in two calls split at `at`.
std::string parse_split(const std::string& input, size_t at) {
    Parser parser;
    Recorder r;
    feed(parser, r, bytes_of(input).first(at), true);
    feed(parser, r, bytes_of(input).subspan(at), true);
    return r.log;
}

}  // namespace

TEST(Parser, Table) {
    struct Case {
        std::string input, log;
    };
    const std::string many_params = "\x1b[" + std::string(200, ';') + "1mx";
    auto filled = [](size_t n) { return std::string(n, 'T'); };
    const size_t bound = Parser::kMaxStringBytes;
    for (const Case& c : std::vector<Case>{
             {"plain text", "plain text"},
             {"a\tb\r\n\x07\x7f", "a<09>b<0d><0a><07>"},
             {"\x1b[38;5;208m", "[38 ; 5 ; 208||m]"},
             {"\x1b[m\x1b[;1m", "[||m][; 1||m]"},
             {"\x1b[?25h\x1b[38:2:1m", "[? 25||h][38 : 2 : 1||m]"},
             {"\x1b[1 q", "[1| |q]"},
             {"\x1b[99999999999m", "[4294967295||m]"},
             {"\x1b[3\n1mX", "<0a>[31||m]X"},  // C0 inside CSI runs at once
             {"\x1b[31\x18mX", "<18>mX"},      // CAN aborts the sequence
             {"\x1b(Bok\x1b"
              "7\x1bM",
              "ok"},  // ESC dispatch swallowed
             {"\x1b]0;title\x07"
              "a\x1b]2;t\x1b\\b",
              "ab"},  // OSC ended by BEL or ST
             {"\x1bP1$qm\x1b\\c\x1b_apc\x1b\\d\x1b^pm\x1b\\e", "cde"},
             {"\x1b[1;2:3;4<5=6>7x", "[1 ; 2 : 3 ; 4 < 5 = 6 > 7||x]"},
             {"\x1b[1\x80mX", "X"},  // high byte: sequence ignored
             {many_params, "x"},     // too many items: ignored
             {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "cafU+233 U+8364 U+128512"},
             {"\xC2\x85", "<85>"},          // C1 control as UTF-8
             {"\xFF\xC0\xAF\x80", "????"},  // invalid bytes, one ? each
             {"\xE0\x80\xBF", "???"},       // overlong form
             {"\xED\xA0\x80", "???"},       // surrogate
             {"\xE2\x82"
              "a",
              "?a"},                          // cut short by ASCII
             {"\xE2\x82\x1b[1m", "?[1||m]"},  // cut short by ESC
             // String sequences: ended on their bound, or refused past it and given
             // up, what they held decoded as text.
             {"\x1b]0;" + filled(bound - 2) + "\x07ok", "ok"},
             {"\x1b]0;" + filled(bound - 2) + "\r\nok\r\n", "{OSC}0;" + filled(bound - 2) + "<0d><0a>ok<0d><0a>"},
             {"\x1bPq" + filled(bound - 1) + "\x1b\\ok", "ok"},
             {"\x1bP1;2q\x07" + filled(bound - 5) + "\xC3\xA9\x1b[1m",
              "{DCS}1;2q<07>" + filled(bound - 5) + "U+233[1||m]"},
             {"\x1b_" + filled(bound) + "\x18ok", "<18>ok"},
             {"\x1b^" + filled(bound + 1) + "ok", "{PM}" + filled(bound + 1) + "ok"},
             {"\x1bX" + filled(bound) + "\x1b]" + filled(bound) + "ok", "{OSC}" + filled(bound) + "ok"},
         }) {
        const std::string shown = c.input.size() > 64 ? c.input.substr(0, 8) + "..." : c.input;
        EXPECT_EQ(parse(c.input, false), c.log) << shown;
        EXPECT_EQ(parse(c.input, true), c.log) << shown;
        // Long inputs are split near their ends only, where their sequences begin and meet their bound.
        for (size_t at = 1; at < c.input.size(); ++at) {
            if (at == 16 && c.input.size() > 64) at = c.input.size() - 16;
            EXPECT_EQ(parse_split(c.input, at), c.log) << shown << " " << at;
        }
    }
}

TEST(Parser, PrintableAsciiRunsStopAtEveryOtherByte) {
    std::string text(40, 'a');
    for (int special : {0x00, 0x1b, 0x1f, 0x7f, 0x80, 0xff}) {
        for (size_t at : {0u, 7u, 8u, 15u, 39u}) {
            std::string s = text;
            s[at] = static_cast<char>(special);
            auto* p = reinterpret_cast<const uint8_t*>(s.data());
            EXPECT_EQ(Parser::printable_ascii_run_end(p, p + s.size()) - p, static_cast<long>(at));
            // From each start, with the bytes before it readable: a stop behind the
            // start is not seen, and the tail is one load that ends at the end.
            for (size_t from = 0; from <= s.size(); ++from) {
                const size_t expected = from <= at ? at : s.size();
                EXPECT_EQ(Parser::printable_ascii_run_end(p + from, p + s.size(), p) - p, static_cast<long>(expected))
                    << special << " at " << at << " from " << from;
            }
        }
    }
    std::string all;
    for (int c = 0x20; c < 0x7f; ++c) all += static_cast<char>(c);
    auto* p = reinterpret_cast<const uint8_t*>(all.data());
    EXPECT_EQ(Parser::printable_ascii_run_end(p, p + all.size()), p + all.size());
}

TEST(Parser, AdvanceAllTellsWhetherEveryHighByteWasAValidCharacterOfText) {
    struct Case {
        std::string input;
        bool checked;
    };
    for (const Case& c : std::vector<Case>{
             {"plain \x1b[1;31mtext\r\n", true},
             {"caf\xC3\xA9 \xE2\x82\xAC", true},
             {"a\x80"
              "b",
              false},  // invalid
             {"a\xC2\x85"
              "b",
              false},                            // C1 control, not text
             {"\x1b]0;caf\xC3\xA9\x07", false},  // inside a string sequence
             {"\x1b[1\xC3\xA9m", false},         // inside a CSI sequence
         }) {
        Parser parser;
        Recorder r;
        EXPECT_EQ(parser.advance_all(r, bytes_of(c.input)).high_bytes_valid, c.checked) << c.input;
    }
    // A character split across two calls is not checked on either side.
    Parser parser;
    Recorder r;
    const uint8_t first[] = {'a', 0xC3}, second[] = {0xA9, 'b'};
    EXPECT_FALSE(parser.advance_all(r, first).high_bytes_valid);
    EXPECT_FALSE(parser.advance_all(r, second).high_bytes_valid);
    EXPECT_EQ(r.log, "aU+233b");
}

TEST(Parser, AStringGivenUpHandsOverWhatItHeldAndTheGroundStateFollows) {
    Parser parser;
    Recorder r;
    const std::string open = "a\x1b]0;title\r\nline\xC3";
    EXPECT_EQ(parser.advance_all(r, bytes_of(open)).taken, open.size());
    ASSERT_TRUE(parser.in_string());
    const size_t begun = parser.strings_begun();
    Parser::GivenUp given_up = parser.give_up_string();
    EXPECT_EQ(given_up.kind, "OSC");
    EXPECT_EQ(given_up.bytes, "0;title\r\nline\xC3");
    EXPECT_FALSE(parser.in_string());
    parser.advance_all(r, bytes_of("b\x1b_x\x1b\\c\x1bPq"));
    EXPECT_EQ(r.log, "abc");
    // Each string begun counts, so one open now is told from one open before.
    EXPECT_TRUE(parser.in_string());
    EXPECT_EQ(parser.strings_begun(), begun + 2);
}
