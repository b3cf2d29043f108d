/*
 * Parses JSON text into a tree of Values that remember where they end, and turns such trees into
 * C++ fields or back into text. parse runs the library's event parser over CountingIterators,
 * which report their progress to a Builder; the Builder assembles the tree and derives line and
 * column from that progress. The decode functions and Record then read the tree, and their errors
 * quote those positions. to_ordered and pretty lead back to text.
 */
#include "core/src/models/json.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <type_traits>

#include <fmt/format.h>

namespace tavrin_core::models::json {

namespace {

// Deeper nesting than this is refused, so that no file can exhaust the stack.
constexpr size_t kMaxDepth = 128;

// Walks the text for the parser and publishes how far it has read, so that the
// tree builder knows where each value ends.
struct CountingIterator {
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = const char&;

    const char* p = nullptr;
    // Points at the Builder's own cursor, so that every copy the parser makes of the iterator
    // reports to the same place.
    const char** cursor = nullptr;

    reference operator*() const { return *p; }
    CountingIterator& operator++() {
        // Published after the step, so the cursor stands one past the last character consumed.
        ++p;
        *cursor = p;
        return *this;
    }
    CountingIterator operator++(int) {
        CountingIterator old = *this;
        ++*this;
        return old;
    }
    // The cursor is left out, as only the place in the text tells whether the end is reached.
    bool operator==(const CountingIterator& other) const { return p == other.p; }
};

// The most of the parser's "last read" token an error shows. A file cut off
// inside a long string would otherwise put the whole rest of it in the message.
constexpr size_t kMaxLastRead = 40;

// The parser's message with its "last read: '...'" token cut to kMaxLastRead
// bytes (on a UTF-8 boundary) and "..." after it.
std::string shorten_last_read(std::string_view what) {
    constexpr std::string_view kMarker = "; last read: '";
    size_t start = what.find(kMarker);
    if (start == std::string_view::npos || !what.ends_with('\'')) return std::string(what);
    start += kMarker.size();
    // Leaves out the closing quote, which is added again after the dots.
    const size_t end = what.size() - 1;
    if (end - start <= kMaxLastRead) return std::string(what);
    // Bytes of the form 10xxxxxx continue a UTF-8 character, so the cut moves back to that
    // character's first byte. If the second byte of a character is at offset 40 of the token, 39
    // bytes are kept and the character is dropped whole.
    size_t cut = start + kMaxLastRead;
    while (cut > start && (static_cast<unsigned char>(what[cut]) & 0xC0) == 0x80) --cut;
    return std::string(what.substr(0, cut)) + "...'";
}

// Builds the tree from the parser's events.
class Builder final : public nlohmann::json_sax<nlohmann::json> {
public:
    // The Builder keeps pointers into the text, which must outlive it.
    explicit Builder(std::string_view text) : begin_(text.data()), cursor_(text.data()), scanned_(text.data()) {}

    const char** cursor() { return &cursor_; }
    std::optional<Value>& root() { return root_; }
    std::optional<Error>& error() { return error_; }

    bool null() override { return add(Value{Null{}, here()}); }
    bool boolean(bool val) override { return add(Value{val, here()}); }
    bool number_integer(number_integer_t val) override {
        // Non-negative numbers are stored as uint64_t whichever event brings them, so int64_t in
        // the tree means a negative number. decode_unsigned relies on this.
        if (val >= 0) return add(Value{static_cast<uint64_t>(val), number_end()});
        return add(Value{static_cast<int64_t>(val), number_end()});
    }
    bool number_unsigned(number_unsigned_t val) override {
        return add(Value{static_cast<uint64_t>(val), number_end()});
    }
    // Integers too large for 64 bits arrive here too, since the library falls back to floating
    // point for them.
    bool number_float(number_float_t val, const string_t&) override { return add(Value{val, number_end()}); }
    bool string(string_t& val) override { return add(Value{std::move(val), here()}); }
    // JSON text has no binary values; the override is there because the interface demands it.
    bool binary(binary_t&) override { return add(Value{Null{}, here()}); }

    bool start_object(std::size_t) override { return open(Value{Value::Object{}, here()}); }
    bool key(string_t& val) override {
        // Adds the member with a placeholder value that the next add fills in. A repeated key
        // becomes a second member instead of replacing the first, which is what lets Record::find
        // report it.
        std::get<Value::Object>(open_.back().data).push_back(Member{std::move(val), Value{}, here()});
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Value{Value::Array{}, here()}); }
    bool end_array() override { return close(); }

    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
        std::string_view what = ex.what();
        // Drop the library's "[json.exception.parse_error.101] " tag.
        if (what.starts_with("[")) {
            if (size_t end = what.find("] "); end != std::string_view::npos) what.remove_prefix(end + 2);
        }
        // Returning false after this ends the parse, and parse hands the stored error to its
        // caller.
        error_ = Error(shorten_last_read(what));
        return false;
    }

private:
    // Where the last value read ends: everything read so far.
    Position here() { return position_of(cursor_); }

    // The parser finds a number's end by reading the character after it (unless
    // the text ends there).
    Position number_end() {
        const char* end = cursor_;
        // In "12,", the parser has already read the comma, so the end steps back by one. With a
        // newline in place of the comma, counting it would put the number on the next line.
        if (end > begin_ && !std::strchr("0123456789+-.eE", end[-1])) --end;
        return position_of(end);
    }

    Position position_of(const char* end) {
        // Advance the line count over what was read since the last call.
        for (; scanned_ < end; ++scanned_) {
            if (*scanned_ == '\n') {
                ++line_;
                line_start_ = scanned_ + 1;
            }
        }
        return Position{line_, static_cast<size_t>(end - line_start_)};
    }

    // A finished value goes to the innermost open container, or becomes the root when none is
    // open. In an object it fills the member that key added last.
    bool add(Value value) {
        if (open_.empty()) {
            root_ = std::move(value);
        } else if (auto* object = std::get_if<Value::Object>(&open_.back().data)) {
            object->back().value = std::move(value);
        } else {
            std::get<Value::Array>(open_.back().data).push_back(std::move(value));
        }
        return true;
    }

    bool open(Value container) {
        // Up to 128 containers may be open at once; the 129th is refused. Its position, just after
        // the opening bracket, is used for this error.
        if (open_.size() >= kMaxDepth) {
            error_ = error_at(container, "recursion limit exceeded");
            return false;
        }
        open_.push_back(std::move(container));
        return true;
    }

    // The container is taken off the stack before add runs, so that it lands in its parent and not
    // in itself. Its position changes from the opening bracket to the closing one.
    bool close() {
        Value done = std::move(open_.back());
        open_.pop_back();
        done.pos = here();
        return add(std::move(done));
    }

    const char* begin_;
    const char* cursor_;
    // line_ and line_start_ describe the text up to this point.
    const char* scanned_;
    // Initialized from begin_, which therefore has to be declared earlier.
    const char* line_start_ = begin_;
    size_t line_ = 1;
    // Containers not yet closed, outermost first. Each is attached to its parent only when it
    // closes.
    std::vector<Value> open_;
    std::optional<Value> root_;
    std::optional<Error> error_;
};

std::string describe(const Value& value) {
    struct Describe {
        std::string operator()(const Null&) const { return "null"; }
        std::string operator()(bool b) const { return fmt::format("boolean `{}`", b); }
        std::string operator()(int64_t i) const { return fmt::format("integer `{}`", i); }
        std::string operator()(uint64_t u) const { return fmt::format("integer `{}`", u); }
        std::string operator()(double d) const { return fmt::format("floating point `{}`", d); }
        std::string operator()(const std::string& s) const {
            // Quotes and escapes the text as JSON. Invalid UTF-8 is replaced, since the strict
            // mode would throw while an error message is being built.
            return "string " + nlohmann::json(s).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        }
        std::string operator()(const Value::Array&) const { return "sequence"; }
        std::string operator()(const Value::Object&) const { return "map"; }
    };
    return std::visit(Describe{}, value.data);
}

// Negative and too large numbers have the right type but a wrong value, and anything that is not
// an integer is a wrong type. For u16, -1 and 70000 give "invalid value", while "5" and 5.0 give
// "invalid type". On failure the output keeps what it held.
template <typename T>
Result<void> decode_unsigned(const Value& value, T& out, std::string_view name) {
    uint64_t n;
    if (const auto* u = std::get_if<uint64_t>(&value.data))
        n = *u;
    else if (std::holds_alternative<int64_t>(value.data))
        return std::unexpected(error_at(value, fmt::format("invalid value: {}, expected {}", describe(value), name)));
    else
        return std::unexpected(invalid_type(value, name));
    if (n > std::numeric_limits<T>::max())
        return std::unexpected(error_at(value, fmt::format("invalid value: {}, expected {}", describe(value), name)));
    out = static_cast<T>(n);
    return {};
}

}  // namespace

Result<Value> parse(std::string_view text) {
    Builder builder(text);
    CountingIterator first{text.data(), builder.cursor()};
    CountingIterator last{text.data() + text.size(), builder.cursor()};
    // The last two arguments make text after the first complete value an error and refuse
    // comments.
    bool ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
    // Both are checked because a root may already be set when the parse fails, as with "1 2".
    if (!ok || !builder.root()) {
        if (builder.error()) return std::unexpected(std::move(*builder.error()));
        return make_error("invalid JSON");
    }
    return std::move(*builder.root());
}

Error error_at(const Value& value, std::string_view problem) {
    return Error(fmt::format("{} at line {} column {}", problem, value.pos.line, value.pos.column));
}

Error invalid_type(const Value& value, std::string_view expected) {
    return error_at(value, fmt::format("invalid type: {}, expected {}", describe(value), expected));
}

Result<void> decode(const Value& value, std::string& out) {
    const auto* s = std::get_if<std::string>(&value.data);
    if (!s) return std::unexpected(invalid_type(value, "a string"));
    out = *s;
    return {};
}

Result<void> decode(const Value& value, bool& out) {
    const auto* b = std::get_if<bool>(&value.data);
    if (!b) return std::unexpected(invalid_type(value, "a boolean"));
    out = *b;
    return {};
}

Result<void> decode(const Value& value, uint16_t& out) {
    return decode_unsigned(value, out, "u16");
}

Result<void> decode(const Value& value, uint64_t& out) {
    return decode_unsigned(value, out, "u64");
}

Result<void> decode(const Value& value, std::vector<std::string>& out) {
    const auto* items = std::get_if<Value::Array>(&value.data);
    if (!items) return std::unexpected(invalid_type(value, "a sequence"));
    // Filled aside and moved over at the end, so a bad item leaves the caller's list as it was.
    // The error carries the position of that item.
    std::vector<std::string> result;
    result.reserve(items->size());
    for (const Value& item : *items) {
        if (auto ok = decode(item, result.emplace_back()); !ok) return ok;
    }
    out = std::move(result);
    return {};
}

// The record points to the value without copying it, so the value must outlive the record.
Result<Record> Record::open(const Value& value, std::string_view expected) {
    if (!value.object()) return std::unexpected(invalid_type(value, expected));
    return Record(&value);
}

// An absent key gives a null pointer, not an error. The scan goes on after a match to catch a
// repeated key, and the error points to the repetition. Only keys that are asked for are checked
// this way.
Result<const Value*> Record::find(std::string_view key) const {
    const Value* found = nullptr;
    for (const Member& member : members()) {
        if (member.key != key) continue;
        if (found) {
            return std::unexpected(Error(fmt::format("duplicate field `{}` at line {} column {}", key,
                                                     member.key_pos.line, member.key_pos.column)));
        }
        found = &member.value;
    }
    return found;
}

Error Record::missing(std::string_view key) const {
    // An object's position is where it ends, so the error points at its closing brace.
    return error_at(*value_, fmt::format("missing field `{}`", key));
}

Result<void> first_error(std::initializer_list<Result<void>> reads) {
    for (const Result<void>& read : reads)
        if (!read) return read;
    return {};
}

nlohmann::ordered_json to_ordered(const Value& value) {
    return std::visit(
        []<class T>(const T& data) -> nlohmann::ordered_json {
            if constexpr (std::is_same_v<T, Null>) {
                return nullptr;
            } else if constexpr (std::is_same_v<T, Value::Array>) {
                nlohmann::ordered_json out = nlohmann::ordered_json::array();
                for (const Value& element : data) out.push_back(to_ordered(element));
                return out;
            } else if constexpr (std::is_same_v<T, Value::Object>) {
                nlohmann::ordered_json out = nlohmann::ordered_json::object();
                // With a repeated key the last value wins, in the place of the first.
                for (const Member& member : data) out[member.key] = to_ordered(member.value);
                return out;
            } else {
                return data;
            }
        },
        value.data);
}

Result<std::string> pretty(const nlohmann::ordered_json& value) {
    try {
        // Strict handling throws on invalid UTF-8 instead of altering the text, and the catch
        // below turns that into an ordinary error.
        return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::strict);
    } catch (const nlohmann::json::exception& ex) {
        return make_error(ex.what());
    }
}

}  // namespace tavrin_core::models::json
