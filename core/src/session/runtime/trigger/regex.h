#pragma once
// Compiled regular expressions of triggers and aliases, and the combined
// pattern sets that find in one pass which of many expressions match a text.
//
// The engine is RE2. A small translation sits in front of it: `\w`, `\d`, `\s`
// and their negations mean their Unicode classes (RE2 alone gives them ASCII
// meanings), `(?<name>...)` is accepted as well as `(?P<name>...)`, and nesting
// is limited to 250 levels. Word boundaries (`\b`, `\B`) stay RE2's ASCII ones.
//
// Exact Unicode classes are large (the word class has some 770 ranges) and cost
// RE2 about a millisecond and 1,400 instructions per occurrence. The combined
// sets are therefore built from a cheap superset of each expression (every
// non-ASCII character counts as a possible word character, digit and space);
// a set only proposes candidates, and the exact expression confirms them.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/error.h"
#include "core/src/session/runtime/trigger/captures.h"

namespace re2 {
class RE2;
}

namespace tavrin_core::session::runtime::trigger {

// Limits of one compiled expression and of one combined set.
inline constexpr std::size_t kProgramSizeLimit = 10 * 1024 * 1024;
inline constexpr std::size_t kCacheSizeLimit = 2 * 1024 * 1024;
inline constexpr std::size_t kNestLimit = 250;
// RE2 instructions of one shard of a combined set.
inline constexpr std::size_t kShardInstructions = 200'000;

// How the class escapes \w \d \s \W \D \S are written out for RE2.
enum class ClassForm {
    Exact,     // the Unicode classes
    Superset,  // cheap classes that hold at least the Unicode ones
    Plain,     // left as written (RE2's ASCII meaning); used for error texts
};

struct Translation {
    std::string text;
    std::size_t max_depth = 0;     // deepest group nesting
    bool rewrote_classes = false;  // a class escape was written out
};

// Rewrites a pattern for RE2: the class escapes in the given form and
// "(?<name>" as "(?P<name>". Everything else is copied unchanged.
Translation translate_pattern(std::string_view pattern, ClassForm form);

// One compiled expression. Keeps the text it was compiled from, the superset
// form the pattern sets are built from, and the keys of its capture groups.
// The exact expression is compiled on first use when it differs from the
// superset form and is sure to fit in the limits; otherwise at once.
class Regex {
public:
    // RE2's own error text when the pattern is refused.
    static Result<Regex> compile(std::string_view source);

    Regex(Regex&&) noexcept;
    Regex& operator=(Regex&&) noexcept;
    ~Regex();

    const std::string& source() const { return source_; }
    const std::string& set_form() const { return set_form_; }
    // True when a set hit on the superset form is already an exact match.
    bool set_form_is_exact() const { return set_form_is_exact_; }
    // RE2 instructions of the superset form.
    std::size_t set_form_size() const { return set_form_size_; }

    // Whether the expression matches anywhere in the text.
    bool matches(std::string_view text) const;
    // The captures of the leftmost match, or nothing when it does not match.
    std::optional<MatchList> captures(std::string_view text) const;

private:
    Regex() = default;
    const re2::RE2* exact() const;

    std::string source_;
    std::string set_form_;
    bool set_form_is_exact_ = false;
    std::size_t set_form_size_ = 0;
    std::vector<std::string> keys_;  // "$0", "$1" or the group's name, per group
    mutable std::unique_ptr<re2::RE2> exact_;
};

// A combined set of expressions (their superset forms), searched unanchored.
// Matching reports every member that matches somewhere in a text, in rising
// order. An empty set matches nothing. Building never fails: a large set is
// split into shards, each within the engine's limits, and a shard whose
// automaton runs out of memory on a text is matched member by member.
class PatternSet {
public:
    PatternSet();
    explicit PatternSet(const std::vector<const Regex*>& members);
    PatternSet(PatternSet&&) noexcept;
    PatternSet& operator=(PatternSet&&) noexcept;
    ~PatternSet();

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }

    // Clears `hits` and fills it with the members that match, ascending.
    void matches(std::string_view text, std::vector<int>& hits) const;

private:
    struct Shard;
    void add_shard(const std::vector<std::string_view>& forms, std::size_t first, std::size_t count);

    std::vector<Shard> shards_;
    std::size_t size_ = 0;
};

// Expressions compiled one by one plus their combined set: the anti-patterns
// of a trigger. `matches_any` is exact.
class RegexSet {
public:
    RegexSet() = default;
    // The first expression that does not compile gives the error.
    static Result<RegexSet> compile(const std::vector<std::string>& sources);

    bool empty() const { return regexes_.empty(); }
    const std::vector<Regex>& regexes() const { return regexes_; }
    bool matches_any(std::string_view text) const;

private:
    std::vector<Regex> regexes_;
    PatternSet set_;
};

}  // namespace tavrin_core::session::runtime::trigger
