#include "ui/src/components/session_input.h"

#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

namespace tavrin_ui::components::session_input {

namespace {

using Task = gui::Task<Message>;

UChar32 next_code_point(std::string_view text, size_t& i) {
    UChar32 c;
    U8_NEXT(text.data(), i, text.size(), c);
    return c;
}

// ASCII is answered without the Unicode tables: output is mostly ASCII.
bool is_white_space(UChar32 c) {
    if (c >= 0 && c < 0x80) return c == ' ' || (c >= '\t' && c <= '\r');
    return c >= 0 && u_isUWhiteSpace(c);
}

bool is_alphanumeric(UChar32 c) {
    if (c < 0) return false;
    if (c < 0x80) return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'z');
    if (u_isUAlphabetic(c)) return true;
    auto type = u_charType(c);
    return type == U_DECIMAL_DIGIT_NUMBER || type == U_LETTER_NUMBER || type == U_OTHER_NUMBER;
}

bool is_blank(std::string_view text) {
    for (size_t i = 0; i < text.size();)
        if (!is_white_space(next_code_point(text, i))) return false;
    return true;
}

std::string to_lower(std::string_view text) {
    std::string lower;
    icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
        .toLower(icu::Locale::getRoot())
        .toUTF8String(lower);
    return lower;
}

// Length in the line edit's units (UTF-16).
int utf16_length(std::string_view text) {
    int length = 0;
    for (size_t i = 0; i < text.size();) length += next_code_point(text, i) > 0xFFFF ? 2 : 1;
    return length;
}

// The byte offset just after the last white-space character, or 0.
size_t word_start(std::string_view text) {
    size_t start = 0;
    for (size_t i = 0; i < text.size();)
        if (is_white_space(next_code_point(text, i))) start = i;
    return start;
}

// Hands `visit` the white-space separated tokens of a line, with leading and
// trailing characters that are neither letters nor digits stripped, empty ones
// left out, until it returns true. Tokens are not collected: a line of a hundred
// megabytes costs no memory of its own.
template <class Visit>
bool find_completion_word(std::string_view line, Visit&& visit) {
    size_t i = 0;
    while (i < line.size()) {
        size_t begin = i, end = i;  // the alphanumeric core of the token
        bool found = false;
        while (i < line.size()) {
            size_t at = i;
            UChar32 c = next_code_point(line, i);
            if (is_white_space(c)) break;
            if (is_alphanumeric(c)) {
                if (!found) begin = at;
                found = true;
                end = i;
            }
        }
        if (found && visit(line.substr(begin, end - begin))) return true;
    }
    return false;
}

// Whether `word`, lower-cased, starts with `lower_prefix`. An ASCII word is
// lower-cased byte by byte (what the Unicode mapping does to it), without a copy.
bool lower_starts_with(std::string_view word, std::string_view lower_prefix) {
    if (std::ranges::any_of(word, [](char c) { return static_cast<unsigned char>(c) >= 0x80; }))
        return to_lower(word).starts_with(lower_prefix);
    if (word.size() < lower_prefix.size()) return false;
    for (size_t i = 0; i < lower_prefix.size(); ++i) {
        char c = word[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != lower_prefix[i]) return false;
    }
    return true;
}

}  // namespace

SessionInput::SessionInput(std::shared_ptr<const TerminalBuffer> buffer, size_t history_limit)
    : history_limit_(history_limit),
      buffer_(std::move(buffer)),
      hotkey_lookup_(std::make_shared<const HotkeyLookup>()),
      input_id_(gui::WidgetId::unique()) {}

Update SessionInput::update(Message msg) {
    return std::visit(
        [&]<class M>(M& m) -> Update {
            if constexpr (std::is_same_v<M, Message::InputChanged>) {
                text_ = std::move(m.text);
                completion_.reset();
                history_cursor_.reset();
                return {};
            } else if constexpr (std::is_same_v<M, Message::Submit>) {
                if (masked_) {
                    history_cursor_.reset();
                    completion_.reset();
                    return {Task::none(), Event::Send{std::exchange(text_, {}), true}};
                }
                add_to_history(text_);
                // The text stays in the field, selected, so the next keystroke replaces it.
                return {Task::select_all(input_id_), Event::Send{text_}};
            } else if constexpr (std::is_same_v<M, Message::HotkeyTriggered>) {
                return {Task::none(), Event::HotkeyTriggered{m.id}};
            } else if constexpr (std::is_same_v<M, Message::NavigateHistoryUp>) {
                return {navigate_history_up()};
            } else if constexpr (std::is_same_v<M, Message::NavigateHistoryDown>) {
                return {navigate_history_down()};
            } else {
                static_assert(std::is_same_v<M, Message::HandleTabCompletion>);
                return {handle_tab_completion()};
            }
        },
        msg.value);
}

void SessionInput::add_to_history(std::string text) {
    if (masked_ || is_blank(text)) return;
    if (auto it = std::find(history_.begin(), history_.end(), text); it != history_.end()) history_.erase(it);
    history_.push_front(std::move(text));
    while (history_.size() > history_limit_) history_.pop_back();
    history_cursor_.reset();
}

void SessionInput::set_masked(bool masked) {
    if (masked == masked_) return;
    masked_ = masked;
    if (masked) return;
    // What was typed under the mask is not shown in clear.
    text_.clear();
    history_cursor_.reset();
    completion_.reset();
}

Task SessionInput::show_history_entry(size_t cursor) {
    history_cursor_ = cursor;
    text_ = history_[cursor];
    completion_.reset();
    return Task::select_all(input_id_);
}

Task SessionInput::navigate_history_up() {
    if (history_.empty()) return Task::none();
    if (!history_cursor_) return show_history_entry(0);
    if (*history_cursor_ + 1 < history_.size()) return show_history_entry(*history_cursor_ + 1);
    return Task::none();
}

Task SessionInput::navigate_history_down() {
    if (history_cursor_ == 0) {
        history_cursor_.reset();
        text_.clear();
        return Task::none();
    }
    if (history_cursor_) return show_history_entry(*history_cursor_ - 1);
    if (completion_) {
        // The completed line goes into the history; the line returns to what it
        // was before the first Tab.
        add_to_history(text_);
        text_ = std::move(completion_->initial_text);
        completion_.reset();
    }
    return Task::none();
}

Task SessionInput::handle_tab_completion() {
    if (!buffer_) return Task::none();
    std::optional<std::string> candidate;
    if (completion_) {
        candidate = find_completion(*completion_);
    } else {
        auto started = start_completion();
        if (!started) return Task::none();
        completion_ = std::move(started->first);
        candidate = std::move(started->second);
    }
    if (!candidate) return Task::none();
    completion_->seen.insert(*candidate);
    // The text before the word, its punctuation included, stays as typed.
    size_t start = completion_->word_start;
    text_.resize(start);
    text_ += *candidate;

    int prefix_length = utf16_length(completion_->prefix);
    int candidate_length = utf16_length(*candidate);
    if (candidate_length <= prefix_length) return Task::none();
    // The added tail is selected, so typing on replaces it.
    int word = utf16_length(std::string_view(text_).substr(0, start));
    return Task::select_range(input_id_, word + prefix_length, word + candidate_length);
}

std::optional<std::pair<CompletionState, std::optional<std::string>>> SessionInput::start_completion() const {
    // Output words are offered without their punctuation, so the typed word is
    // looked at without its own: `"tic` and `(tic` complete `tic`.
    size_t start = word_start(text_);
    size_t after_punctuation = start;
    bool opening = true;
    for (size_t i = start; i < text_.size();) {
        bool punctuation = !is_alphanumeric(next_code_point(text_, i));
        if (punctuation && opening) start = i;
        if (punctuation) after_punctuation = i;
        opening = opening && punctuation;
    }
    if (start == text_.size()) return std::nullopt;
    auto cycle = [&](size_t from) { return CompletionState{text_, text_.substr(from), from, {}}; };
    CompletionState whole = cycle(start);
    auto candidate = find_completion(whole);
    // `page Bob=tic` finds nothing as a whole: then `tic` is the word.
    if (!candidate && after_punctuation > start && after_punctuation < text_.size()) {
        CompletionState inner = cycle(after_punctuation);
        if (auto inner_candidate = find_completion(inner))
            return std::pair{std::move(inner), std::move(inner_candidate)};
    }
    return std::pair{std::move(whole), std::move(candidate)};
}

std::optional<std::string> SessionInput::find_completion(const CompletionState& completion) const {
    std::string prefix = to_lower(completion.prefix);
    const TerminalBuffer& buffer = *buffer_;
    size_t scanned = std::min(buffer.size(), kCompletionLines);
    for (size_t n = 0; n < scanned; ++n) {
        const auto& line = buffer[buffer.size() - 1 - n].line;
        std::optional<std::string> candidate;
        find_completion_word(line.text(), [&](std::string_view word) {
            if (!lower_starts_with(word, prefix) || completion.seen.contains(std::string(word))) return false;
            candidate.emplace(word);
            return true;
        });
        if (candidate) return candidate;
    }
    return std::nullopt;
}

// The lookup is an immutable snapshot: every change builds the next one.
void SessionInput::register_hotkey(HotkeyId id, HotkeyDefinition definition) {
    auto lookup = *hotkey_lookup_;
    if (auto it = hotkeys_.find(id); it != hotkeys_.end()) remove_from_lookup(lookup, it->second.key, id);
    HotkeyKeys keys{helpers::hotkeys::hotkey_to_maybe_physical_key(definition.key),
                    helpers::hotkeys::modifiers_from_strings(definition.modifiers)};
    lookup[keys.key].emplace_back(keys.modifiers, id);
    hotkeys_.insert_or_assign(id, std::move(keys));
    hotkey_lookup_ = std::make_shared<const HotkeyLookup>(std::move(lookup));
}

void SessionInput::unregister_hotkey(HotkeyId id) {
    auto it = hotkeys_.find(id);
    if (it == hotkeys_.end()) return;
    auto lookup = *hotkey_lookup_;
    remove_from_lookup(lookup, it->second.key, id);
    hotkeys_.erase(it);
    hotkey_lookup_ = std::make_shared<const HotkeyLookup>(std::move(lookup));
}

void SessionInput::clear_hotkeys() {
    hotkeys_.clear();
    hotkey_lookup_ = std::make_shared<const HotkeyLookup>();
}

void SessionInput::remove_from_lookup(HotkeyLookup& lookup, const MaybePhysicalKey& key, HotkeyId id) {
    auto it = lookup.find(key);
    if (it == lookup.end()) return;
    std::erase_if(it->second, [id](const auto& entry) { return entry.second == id; });
    if (it->second.empty()) lookup.erase(it);
}

}  // namespace tavrin_ui::components::session_input
