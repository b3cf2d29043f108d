#include "core/src/session/runtime/trigger/regex.h"

#include "platform/logging/src/logging.h"

#include <re2/re2.h>
#include <re2/set.h>
#include <unicode/uniset.h>
#include <unicode/unistr.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstdio>

namespace tavrin_core::session::runtime::trigger {

namespace {

// RE2 has one memory budget per expression, shared by its compiled program and
// its lazy automaton: it gets the program limit plus the cache limit.
constexpr int64_t kMemoryBudget = static_cast<int64_t>(kProgramSizeLimit + kCacheSizeLimit);

constexpr std::string_view kLogTarget = "tavrin_core::session::runtime::trigger";

// A combined set's lazy automaton grows with the instructions it tracks at
// once, so a set gets a larger budget than one expression and is cut into
// shards by instructions (kShardInstructions), not by members: one shard per
// pass keeps a line to one scan while its automaton still fits, and memory is
// only taken as the automaton meets new states.
constexpr int64_t kSetMemoryBudget = int64_t{64} << 20;

// How much larger an exact expression can be than its superset form: a class
// occurrence costs at least 8 RE2 instructions in the superset form and at most
// about 1,400 in the exact one (the word class and its complement); with a
// margin. Below kSafeInstructions an exact expression is sure to compile (the
// budget holds some 800,000).
constexpr std::size_t kExactGrowth = 250;
constexpr std::size_t kSafeInstructions = 500'000;

const RE2::Options& options() {
    static const RE2::Options opts = [] {
        RE2::Options o;  // UTF-8, case-sensitive, "." without line feed, ^ $ at the ends
        o.set_log_errors(false);
        o.set_max_mem(kMemoryBudget);
        return o;
    }();
    return opts;
}

// The Unicode classes as RE2 class items (without the brackets).
struct ExactClasses {
    std::string word, not_word, digit, not_digit, space, not_space;
};

std::string ranges_of(const icu::UnicodeSet& set) {
    std::string out;
    char buf[32];
    for (int32_t i = 0; i < set.getRangeCount(); ++i) {
        UChar32 lo = set.getRangeStart(i);
        UChar32 hi = set.getRangeEnd(i);
        if (lo == hi)
            std::snprintf(buf, sizeof buf, "\\x{%X}", static_cast<unsigned>(lo));
        else
            std::snprintf(buf, sizeof buf, "\\x{%X}-\\x{%X}", static_cast<unsigned>(lo), static_cast<unsigned>(hi));
        out += buf;
    }
    return out;
}

icu::UnicodeSet unicode_set(const char* pattern) {
    UErrorCode status = U_ZERO_ERROR;
    return icu::UnicodeSet(icu::UnicodeString(pattern, -1, US_INV), status);
}

// The complement among Unicode scalar values (surrogates never occur in UTF-8).
icu::UnicodeSet complement_of(const icu::UnicodeSet& set) {
    icu::UnicodeSet out(set);
    out.complement();
    out.remove(0xD800, 0xDFFF);
    return out;
}

const ExactClasses& exact_classes() {
    static const ExactClasses classes = [] {
        auto word = unicode_set("[[:Alphabetic:][:M:][:Nd:][:Pc:][:Join_Control:]]");
        auto digit = unicode_set("[:Nd:]");
        auto space = unicode_set("[:White_Space:]");
        return ExactClasses{ranges_of(word),  ranges_of(complement_of(word)),
                            ranges_of(digit), ranges_of(complement_of(digit)),
                            ranges_of(space), ranges_of(complement_of(space))};
    }();
    return classes;
}

bool is_class_escape(char c) {
    return c == 'w' || c == 'W' || c == 'd' || c == 'D' || c == 's' || c == 'S';
}

// Class items for one escape. `negated`: the escape sits inside "[^...]",
// where the superset form must use a subset so that the negation grows.
std::string class_items(char escape, ClassForm form, bool negated) {
    if (form == ClassForm::Exact) {
        const auto& c = exact_classes();
        switch (escape) {
            case 'w': return c.word;
            case 'W': return c.not_word;
            case 'd': return c.digit;
            case 'D': return c.not_digit;
            case 's': return c.space;
            default: return c.not_space;
        }
    }
    // Superset: ASCII exactly, every non-ASCII character taken in. Inside a
    // negated class: ASCII exactly, nothing else.
    const char* non_ascii = negated ? "" : "\\x{80}-\\x{10FFFF}";
    const char* rest_of_ascii = negated ? "-\\x{7F}" : "-\\x{10FFFF}";
    std::string out;
    switch (escape) {
        case 'w': out = std::string("0-9A-Za-z_") + non_ascii; break;
        case 'W':
            out = std::string("\\x{0}-\\x{2F}\\x{3A}-\\x{40}\\x{5B}-\\x{5E}\\x{60}\\x{7B}") + rest_of_ascii;
            break;
        case 'd': out = std::string("0-9") + non_ascii; break;
        case 'D': out = std::string("\\x{0}-\\x{2F}\\x{3A}") + rest_of_ascii; break;
        case 's': out = std::string("\\x{9}-\\x{D}\\x{20}") + non_ascii; break;
        default: out = std::string("\\x{0}-\\x{8}\\x{E}-\\x{1F}\\x{21}") + rest_of_ascii; break;
    }
    return out;
}

// One class escape outside brackets.
std::string class_outside(char escape, ClassForm form) {
    if (form == ClassForm::Exact) {
        const auto& c = exact_classes();
        bool negated = escape == 'W' || escape == 'D' || escape == 'S';
        const std::string& items = escape == 'w' || escape == 'W'   ? c.word
                                   : escape == 'd' || escape == 'D' ? c.digit
                                                                    : c.space;
        std::string out(negated ? "[^" : "[");
        out += items;
        out += ']';
        return out;
    }
    std::string out("[");
    out += class_items(escape, form, false);
    out += ']';
    return out;
}

std::size_t utf8_length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead >> 5) == 0x6) return 2;
    if ((lead >> 4) == 0xE) return 3;
    if ((lead >> 3) == 0x1E) return 4;
    return 1;
}

class Translator {
public:
    Translator(std::string_view p, ClassForm form) : p_(p), form_(form) {}

    Translation run() {
        out_.text.reserve(p_.size() + 16);
        while (i_ < p_.size()) {
            char c = p_[i_];
            if (c == '\\') {
                escape_outside();
            } else if (c == '[') {
                bracket_class();
            } else if (c == '(') {
                ++depth_;
                out_.max_depth = std::max(out_.max_depth, depth_);
                if (p_.substr(i_, 3) == "(?<" && i_ + 3 < p_.size() && p_[i_ + 3] != '=' && p_[i_ + 3] != '!') {
                    out_.text += "(?P<";
                    i_ += 3;
                } else {
                    out_.text += '(';
                    ++i_;
                }
            } else if (c == ')') {
                if (depth_ > 0) --depth_;
                out_.text += ')';
                ++i_;
            } else {
                copy_char(out_.text);
            }
        }
        return std::move(out_);
    }

private:
    void copy_char(std::string& to) {
        std::size_t len = std::min(utf8_length(static_cast<unsigned char>(p_[i_])), p_.size() - i_);
        to.append(p_.substr(i_, len));
        i_ += len;
    }

    void escape_outside() {
        if (i_ + 1 >= p_.size()) {  // trailing backslash: RE2 reports it
            out_.text += '\\';
            ++i_;
            return;
        }
        char e = p_[i_ + 1];
        if (is_class_escape(e) && form_ != ClassForm::Plain) {
            out_.text += class_outside(e, form_);
            out_.rewrote_classes = true;
            i_ += 2;
        } else if (e == 'Q') {  // literal text up to \E
            std::size_t end = p_.find("\\E", i_ + 2);
            std::size_t stop = end == std::string_view::npos ? p_.size() : end + 2;
            out_.text.append(p_.substr(i_, stop - i_));
            i_ = stop;
        } else {
            out_.text += '\\';
            ++i_;
            copy_char(out_.text);
        }
    }

    void bracket_class() {
        std::string& out = out_.text;
        out += '[';
        ++i_;
        bool negated = false;
        if (i_ < p_.size() && p_[i_] == '^') {
            negated = true;
            out += '^';
            ++i_;
        }
        if (i_ < p_.size() && p_[i_] == ']') {  // a leading "]" is literal
            out += ']';
            ++i_;
        }
        while (i_ < p_.size()) {
            char c = p_[i_];
            if (c == ']') {
                out += ']';
                ++i_;
                return;
            }
            if (c == '\\' && i_ + 1 < p_.size()) {
                char e = p_[i_ + 1];
                if (is_class_escape(e) && form_ != ClassForm::Plain) {
                    out += class_items(e, form_, negated);
                    out_.rewrote_classes = true;
                    i_ += 2;
                } else {
                    out += '\\';
                    ++i_;
                    copy_char(out);
                }
                continue;
            }
            if (c == '[' && p_.substr(i_, 2) == "[:") {  // [:alpha:] and the like
                std::size_t end = p_.find(":]", i_ + 2);
                if (end != std::string_view::npos) {
                    out.append(p_.substr(i_, end + 2 - i_));
                    i_ = end + 2;
                    continue;
                }
            }
            copy_char(out);
        }
        // Unterminated: RE2 reports the missing bracket.
    }

    std::string_view p_;
    ClassForm form_;
    std::size_t i_ = 0;
    std::size_t depth_ = 0;
    Translation out_;
};

}  // namespace

Translation translate_pattern(std::string_view pattern, ClassForm form) {
    return Translator(pattern, form).run();
}

// ---- Regex ----

Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::~Regex() = default;

Result<Regex> Regex::compile(std::string_view source) {
    Translation superset = translate_pattern(source, ClassForm::Superset);
    if (superset.max_depth > kNestLimit) return make_error("expression nests too deeply");

    auto re = std::make_unique<RE2>(superset.text, options());
    if (!re->ok()) {
        // Report the error on the pattern as written, not on its translation.
        RE2 plain(translate_pattern(source, ClassForm::Plain).text, options());
        return make_error(plain.ok() ? re->error() : plain.error());
    }

    Regex out;
    out.source_ = std::string(source);
    out.keys_.resize(static_cast<std::size_t>(re->NumberOfCapturingGroups()) + 1);
    for (std::size_t k = 0; k < out.keys_.size(); ++k) out.keys_[k] = fmt::format("${}", k);
    for (const auto& [group, name] : re->CapturingGroupNames()) out.keys_[static_cast<std::size_t>(group)] = name;

    out.set_form_size_ = static_cast<std::size_t>(re->ProgramSize());
    out.set_form_is_exact_ = !superset.rewrote_classes;
    if (out.set_form_is_exact_) {
        out.exact_ = std::move(re);
    } else if (out.set_form_size_ * kExactGrowth > kSafeInstructions) {
        // Large enough that the exact classes might not fit: find out now.
        auto exact = std::make_unique<RE2>(translate_pattern(source, ClassForm::Exact).text, options());
        if (!exact->ok()) return make_error(exact->error());
        out.exact_ = std::move(exact);
    }
    out.set_form_ = std::move(superset.text);
    return out;
}

const RE2* Regex::exact() const {
    if (!exact_) exact_ = std::make_unique<RE2>(translate_pattern(source_, ClassForm::Exact).text, options());
    return exact_->ok() ? exact_.get() : nullptr;
}

bool Regex::matches(std::string_view text) const {
    const RE2* re = exact();
    return re && re->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, nullptr, 0);
}

std::optional<MatchList> Regex::captures(std::string_view text) const {
    const RE2* re = exact();
    if (!re) return std::nullopt;
    std::vector<re2::StringPiece> groups(keys_.size());
    if (!re->Match(re2::StringPiece(text.data(), text.size()), 0, text.size(), RE2::UNANCHORED, groups.data(),
                   static_cast<int>(groups.size())))
        return std::nullopt;
    auto list = std::make_shared<std::vector<std::pair<std::string, std::string>>>();
    list->reserve(keys_.size());
    for (std::size_t k = 0; k < keys_.size(); ++k) {
        const auto& g = groups[k];
        list->emplace_back(keys_[k], g.data() ? std::string(g.data(), g.size()) : std::string());
    }
    return MatchList(std::move(list));
}

// ---- PatternSet ----

struct PatternSet::Shard {
    std::unique_ptr<RE2::Set> set;
    std::size_t first = 0;
    std::vector<std::string> forms;
    // The members one by one, built only if the set's automaton gives up.
    mutable std::vector<std::unique_ptr<RE2>> singles;

    void match_one_by_one(const re2::StringPiece& text, std::vector<int>& hits) const {
        if (singles.empty()) {
            TLOG_WARN(kLogTarget, "A pattern set of {} members ran out of memory; matching them one by one",
                      forms.size());
            for (const auto& form : forms) singles.push_back(std::make_unique<RE2>(form, options()));
        }
        hits.clear();
        for (std::size_t k = 0; k < singles.size(); ++k)
            if (singles[k]->ok() && RE2::PartialMatch(text, *singles[k])) hits.push_back(static_cast<int>(k));
    }
};

PatternSet::PatternSet() = default;
PatternSet::PatternSet(PatternSet&&) noexcept = default;
PatternSet& PatternSet::operator=(PatternSet&&) noexcept = default;
PatternSet::~PatternSet() = default;

PatternSet::PatternSet(const std::vector<const Regex*>& members) : size_(members.size()) {
    std::vector<std::string_view> forms;
    forms.reserve(members.size());
    for (const Regex* re : members) forms.emplace_back(re->set_form());
    std::size_t first = 0;
    while (first < members.size()) {
        std::size_t count = 1;
        std::size_t cost = members[first]->set_form_size();
        while (first + count < members.size() && cost + members[first + count]->set_form_size() <= kShardInstructions)
            cost += members[first + count++]->set_form_size();
        add_shard(forms, first, count);
        first += count;
    }
}

void PatternSet::add_shard(const std::vector<std::string_view>& forms, std::size_t first, std::size_t count) {
    static const RE2::Options set_options = [] {
        RE2::Options o = options();
        o.set_max_mem(kSetMemoryBudget);
        return o;
    }();
    auto set = std::make_unique<RE2::Set>(set_options, RE2::UNANCHORED);
    bool added = true;
    for (std::size_t k = first; k < first + count && added; ++k)
        added = set->Add(re2::StringPiece(forms[k].data(), forms[k].size()), nullptr) >= 0;
    if (added && set->Compile()) {
        Shard shard{std::move(set), first, {}, {}};
        shard.forms.assign(forms.begin() + static_cast<std::ptrdiff_t>(first),
                           forms.begin() + static_cast<std::ptrdiff_t>(first + count));
        shards_.push_back(std::move(shard));
        return;
    }
    // Too large together: split. A single member always fits, since it
    // compiled on its own with a smaller share of the same budget.
    if (count > 1) {
        add_shard(forms, first, count / 2);
        add_shard(forms, first + count / 2, count - count / 2);
    } else {
        TLOG_ERROR(kLogTarget, "Pattern {:?} left out of its set: it does not compile", std::string(forms[first]));
    }
}

void PatternSet::matches(std::string_view text, std::vector<int>& hits) const {
    hits.clear();
    re2::StringPiece piece(text.data(), text.size());
    // Reused by every call on the thread: no allocation per shard and line.
    thread_local std::vector<int> shard_hits;
    for (const auto& shard : shards_) {
        RE2::Set::ErrorInfo info{};
        if (!shard.set->Match(piece, &shard_hits, &info)) {
            if (info.kind == RE2::Set::kNoError) continue;
            shard.match_one_by_one(piece, shard_hits);
        }
        std::sort(shard_hits.begin(), shard_hits.end());
        for (int k : shard_hits) hits.push_back(k + static_cast<int>(shard.first));
    }
}

// ---- RegexSet ----

Result<RegexSet> RegexSet::compile(const std::vector<std::string>& sources) {
    RegexSet out;
    out.regexes_.reserve(sources.size());
    for (const auto& source : sources) {
        auto re = Regex::compile(source);
        if (!re) return std::unexpected(std::move(re.error()));
        out.regexes_.push_back(std::move(*re));
    }
    std::vector<const Regex*> members;
    for (const auto& re : out.regexes_) members.push_back(&re);
    out.set_ = PatternSet(members);
    return out;
}

bool RegexSet::matches_any(std::string_view text) const {
    if (regexes_.empty()) return false;
    std::vector<int> hits;
    set_.matches(text, hits);
    for (int k : hits) {
        const Regex& re = regexes_[static_cast<std::size_t>(k)];
        if (re.set_form_is_exact() || re.matches(text)) return true;
    }
    return false;
}

}  // namespace tavrin_core::session::runtime::trigger
