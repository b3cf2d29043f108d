/*
 * Exercises the trigger regex wrapper on single patterns, capture lists, refused patterns and sets
 * of patterns. Most tests are tables run through Regex::compile, and the pattern is streamed into
 * the failure message so the failing row can be told apart. The table loops assert the compile
 * result before using it, since a value and an error cannot both be read from it. The set tests
 * compare member positions, so there the order in which patterns are added matters.
 */
#include "core/src/session/runtime/trigger/regex.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace tavrin_core::session::runtime::trigger {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

struct MatchCase {
    std::string pattern;
    std::string text;
    bool matches;
};

// The bracketed rows check that an escape keeps its Unicode meaning inside a class, even when
// negated twice: [^\W] takes "жук" because its letters lie outside \W, and refuses the em dash
// because that lies inside. Between \Q and \E the same escape is plain text, so "word" does not
// match.
TEST(TriggerRegex, ClassEscapesMeanTheirUnicodeClasses) {
    const std::vector<MatchCase> cases = {
        {R"(^\w+$)", "Ωmega", true},
        {R"(^\w+$)", "жук", true},
        {R"(^\w+$)", "snake_case9", true},
        {R"(^\w+$)", "a-b", false},
        {R"(^\w+$)", "a\u2014b", false},  // em dash
        {R"(^\W$)", "\u2014", true},
        {R"(^\W$)", "ж", false},
        {R"(^\d+$)", "\u0661\u0662\u0663", true},  // Arabic-Indic digits
        {R"(^\d$)", "x", false},
        {R"(^\D$)", "\u0661", false},
        {R"(^\s$)", "\u00A0", true},
        {R"(^\s$)", "\v", true},
        {R"(^\S+$)", "a\u3000", false},
        {R"(^[\w-]+$)", "жук-2", true},
        {R"(^[^\w]+$)", "\u2014!", true},
        {R"(^[^\w]+$)", "ж", false},
        {R"(^[^\W]+$)", "жук", true},
        {R"(^[^\W]+$)", "\u2014", false},
        {R"(^[^\d\s]+$)", "a\u0663", false},
        {R"(^[^\d\s]+$)", "ab", true},
        {R"(^[\S]+$)", "Ωmega", true},
        {R"(^[]\w]+$)", "]ж", true},
        {R"(^[[:alpha:]]+$)", "abc", true},
        {R"(\Q\w+\E)", "a\\w+b", true},
        {R"(\Q\w+\E)", "word", false},
        {R"((?i)ЖУК)", "жук", true},
        {R"(^.$)", "\n", false},
        {R"(^a$)", "b\na", false},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_TRUE(re.has_value()) << c.pattern << ": " << re.error().message();
        EXPECT_EQ(re->matches(c.text), c.matches) << c.pattern << " on " << c.text;
    }
}

// A named group is keyed by its name but still uses up its number: in the last row the groups come
// out as $1, msg, $3. A group that took no part stays in the list with empty text, as $1 does when
// (a)|(b) matches "b".
TEST(TriggerRegex, CaptureListsKeyGroupsByNumberOrName) {
    struct Case {
        std::string pattern;
        std::string text;
        Pairs expected;
    };
    const std::vector<Case> cases = {
        {R"((\w+) hits you)", "The orc hits you hard", {{"$0", "orc hits you"}, {"$1", "orc"}}},
        {R"((a)|(b))", "b", {{"$0", "b"}, {"$1", ""}, {"$2", "b"}}},
        {R"((?P<who>\w+) says)", "Ωmega says hi", {{"$0", "Ωmega says"}, {"who", "Ωmega"}}},
        {R"((\w+) (?<msg>\w+) (x)?)", "a b c", {{"$0", "a b "}, {"$1", "a"}, {"msg", "b"}, {"$3", ""}}},
    };
    for (const auto& c : cases) {
        auto re = Regex::compile(c.pattern);
        ASSERT_TRUE(re.has_value()) << c.pattern;
        auto caps = re->captures(c.text);
        ASSERT_TRUE(caps.has_value()) << c.pattern;
        EXPECT_EQ(**caps, c.expected) << c.pattern;
    }
    // No match gives no list at all, not an empty one.
    EXPECT_FALSE(Regex::compile("(a)")->captures("b").has_value());
}

TEST(TriggerRegex, RefusedPatternsReportTheEnginesTextForThePatternAsWritten) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"(abc", "missing ): (abc"},
        {R"((\w+)", R"(missing ): (\w+)"},
        {R"([\w)", R"(missing ]: [\w)"},
        {"(?<=a)b", "invalid perl operator: (?<"},
        {R"(\1)", R"(invalid escape sequence: \1)"},
        {"x**", "bad repetition operator: **"},
        {std::string(251, '(') + std::string(251, ')'), "expression nests too deeply"},
    };
    for (const auto& [pattern, message] : cases) {
        auto re = Regex::compile(pattern);
        ASSERT_FALSE(re.has_value()) << pattern;
        EXPECT_EQ(re.error().message(), message) << pattern;
    }
    // The deepest nesting still accepted; the table above holds the first depth refused, 251.
    EXPECT_TRUE(Regex::compile(std::string(250, '(') + std::string(250, ')')).has_value());
    auto huge = Regex::compile(R"(\w{1000})");
    ASSERT_FALSE(huge.has_value());
    EXPECT_EQ(huge.error().message(), "pattern too large - compile failed");
}

TEST(TriggerRegex, PatternSetReportsEveryMatchingMemberInOrderAcrossShards) {
    std::vector<Regex> regexes;
    // Enough members for three shards.
    std::size_t instructions = 0;
    // Counts instructions, not patterns, so the set outgrows two shards whatever the value of
    // kShardInstructions.
    for (int k = 0; instructions < 2 * kShardInstructions + 1; ++k) {
        regexes.push_back(*Regex::compile(fmt::format("\\bp{}\\b", k)));
        instructions += regexes.back().set_form_size();
    }
    // The text below names p1250, so index 1250 has to exist.
    ASSERT_GT(regexes.size(), 1250u);
    regexes.push_back(*Regex::compile("^never$"));
    // Pointers are taken only after the last push_back, because growth of the vector would move
    // the regexes and leave them dangling.
    std::vector<const Regex*> members;
    for (const auto& re : regexes) members.push_back(&re);
    PatternSet set(members);
    EXPECT_EQ(set.size(), regexes.size());
    std::vector<int> hits;
    // The text names p1250 first and p3 twice, yet the hits come back once each in member order.
    // The \b on both sides keeps p1250 from also hitting p1, p12 and p125.
    set.matches("p1250 then p3 and p299, p3 again", hits);
    EXPECT_EQ(hits, (std::vector<int>{3, 299, 1250}));

    PatternSet none;
    // hits still holds three entries here, so this also shows that matches() clears the output.
    none.matches("anything", hits);
    EXPECT_TRUE(hits.empty());
}

TEST(TriggerRegex, AntiPatternSetIsExact) {
    auto anti = RegexSet::compile({R"(^\w+$)", "never"});
    ASSERT_TRUE(anti.has_value());
    EXPECT_TRUE(anti->matches_any("жук"));
    EXPECT_FALSE(anti->matches_any("\u2014"));  // the set's cheap form would take it
    EXPECT_FALSE(RegexSet().matches_any("x"));
    // One refused pattern fails the whole set, and the error quotes that pattern.
    auto bad = RegexSet::compile({"ok", "(bad"});
    ASSERT_FALSE(bad.has_value());
    EXPECT_EQ(bad.error().message(), "missing ): (bad");
}

}  // namespace
}  // namespace tavrin_core::session::runtime::trigger
