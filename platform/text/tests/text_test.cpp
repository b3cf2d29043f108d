// The UTF-8 checks on the byte sequences that trip decoders: overlongs,
// surrogates, values past U+10FFFF, characters cut at the end, and non-ASCII
// bytes inside and after the eight-byte ASCII runs.
#include <gtest/gtest.h>

#include <string>

#include "platform/text/src/text.h"

namespace {

using namespace std::string_literals;
using namespace platform::text;

const std::string kReplacement = "\xEF\xBF\xBD";

struct Utf8Case {
    std::string bytes;
    bool valid;
    // What incomplete_utf8_tail should return; nonzero only where the bytes end inside a character
    // that could still be completed.
    size_t incomplete_tail;
    std::string lossy;
};

// "abcdefg\xC3\xA9xyz" puts a lead byte last in the first eight-byte word, so its character
// straddles the word's end; "abcdefgh\xFF" puts the bad byte just after a full word.
TEST(Text, ValidityCutTailAndLossyForm) {
    const std::string r = kReplacement;
    const Utf8Case cases[] = {
        {"", true, 0, ""},
        {"plain ascii, longer than a word", true, 0, "plain ascii, longer than a word"},
        {"abcdefg\xC3\xA9xyz", true, 0, "abcdefg\xC3\xA9xyz"},
        {"\xE2\x82\xAC \xF0\x9F\x98\x80", true, 0, "\xE2\x82\xAC \xF0\x9F\x98\x80"},
        {"abcdefgh\xFF", false, 0, "abcdefgh" + r},
        {"\x80", false, 0, r},
        {"\xC0\xAF", false, 0, r + r},                  // overlong '/'
        {"\xE0\x80\xAF", false, 0, r + r + r},          // overlong '/', three bytes
        {"\xED\xA0\x80", false, 0, r + r + r},          // a surrogate
        {"\xF4\x90\x80\x80", false, 0, r + r + r + r},  // past U+10FFFF
        {"abc\xE2", false, 1, "abc" + r},
        {"abc\xE2\x82", false, 2, "abc" + r},
        {"\xF0\x9F\x98", false, 3, r},
        {"\xE2\x82x", false, 0, r + "x"},
        {"\xED\xA0", false, 0, r + r},  // never completes
        {"a\0b"s, true, 0, "a\0b"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(debug_quoted(c.bytes));
        EXPECT_EQ(is_valid_utf8(c.bytes), c.valid);
        EXPECT_EQ(incomplete_utf8_tail(c.bytes), c.incomplete_tail);
        EXPECT_EQ(utf8_lossy(c.bytes), c.lossy);
        // Whatever the input, the repaired text must itself pass the check.
        EXPECT_TRUE(is_valid_utf8(utf8_lossy(c.bytes)));
    }
}

TEST(Text, PrefixNeverCutsACharacter) {
    struct Case {
        std::string text;
        size_t max_bytes;
        std::string prefix;
    };
    // The two-byte character in "h\xC3\xA9llo" ends at offset 3, so a limit of 2 drops it whole
    // and 3 keeps it. The four-byte one cut at 4 needs all three backward steps, from 4 to 1.
    for (const auto& c : {Case{"abc", 10, "abc"}, Case{"abc", 2, "ab"}, Case{"h\xC3\xA9llo", 2, "h"},
                          Case{"h\xC3\xA9llo", 3, "h\xC3\xA9"}, Case{"\xE2\x82\xAC", 2, ""},
                          Case{"a\xF0\x9F\x98\x80", 4, "a"}, Case{"a\xF0\x9F\x98\x80", 5, "a\xF0\x9F\x98\x80"}}) {
        SCOPED_TRACE(debug_quoted(c.text) + " to " + std::to_string(c.max_bytes));
        EXPECT_EQ(utf8_prefix(c.text, c.max_bytes), c.prefix);
    }
}

TEST(Text, DebugQuotedEscapesControlsAndInvalidBytes) {
    // The s suffix keeps the text after \0, which would otherwise end the string. The expected
    // value joins a raw literal, where escapes are plain characters, to an ordinary one holding
    // the real bytes C3 A9.
    EXPECT_EQ(debug_quoted("say \"hi\"\\\n\r\t\0\x1b\x7f\xFF \xC3\xA9"s), R"("say \"hi\"\\\n\r\t\0\u{1b}\u{7f}\xff )"
                                                                          "\xC3\xA9\"");
}

}  // namespace
