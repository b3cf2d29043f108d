/*
 * Turns JSON text into an ordered document, converts its values to typed results, and writes JSON
 * objects as text. Reading has two stages: the whole text is parsed first, with repeated keys
 * refused, and the typed readers then take one value at a time and return it converted or an error
 * saying what was wrong. Writing appends fields to one growing string in call order, and that
 * string is handed over at the end. Written floats and the floats quoted in error texts share one
 * formatter, with different bounds for 32 and 64 bits.
 */
#include "map/src/models/json.h"
#include "platform/text/src/text.h"

#include <fmt/format.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <set>

namespace tavrin_map::models::json {
namespace {

using nlohmann::detail::json_sax_dom_parser;

// Builds the document like the library's own DOM builder, but stops at the
// first object that repeats a key and keeps the text of a syntax error.
class StrictSax {
public:
    // The builder keeps a reference to `root` and fills it during the parse, so `root` must
    // outlive this object. After a failure it may be half built, which is why parse() then returns
    // only the error.
    explicit StrictSax(Json& root) : dom_(root, false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(Json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(Json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(Json::number_float_t v, const Json::string_t& s) { return dom_.number_float(v, s); }
    bool string(Json::string_t& v) { return dom_.string(v); }
    bool binary(Json::binary_t& v) { return dom_.binary(v); }
    bool start_object(std::size_t n) {
        keys_.emplace_back();
        return dom_.start_object(n);
    }
    bool key(Json::string_t& k) {
        // Returning false makes the library stop without a call to parse_error, so the message has
        // to be set here. back() is valid because a key event comes only between start_object and
        // end_object.
        if (!keys_.back().insert(k).second) {
            error_ = "duplicate field `" + k + "`";
            return false;
        }
        return dom_.key(k);
    }
    bool end_object() {
        keys_.pop_back();
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return dom_.start_array(n); }
    bool end_array() { return dom_.end_array(); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
        // "[json.exception.parse_error.101] parse error at line 1, column 5: syntax error ..."
        std::string what = ex.what();
        size_t at = what.find(" at line ");
        size_t colon = what.find(": ", at == std::string::npos ? 0 : at);
        std::string reason = colon == std::string::npos ? what : what.substr(colon + 2);
        if (at != std::string::npos && colon != std::string::npos) {
            std::string where = what.substr(at + 1, colon - at - 1);  // "at line 1, column 5"
            size_t comma = where.find(',');
            if (comma != std::string::npos) where.erase(comma, 1);
            reason += " " + where;
        }
        error_ = reason;
        return false;
    }

    const std::string& error() const { return error_; }

private:
    json_sax_dom_parser<Json> dom_;
    // One key set for each open object, innermost last. Nested objects may therefore reuse a name:
    // {"a":{"a":1}} passes, while {"a":1,"a":2} is refused.
    std::vector<std::set<std::string>> keys_;
    std::string error_;
};

// Ryū's layout of the shortest digits: plain decimals for moderate
// magnitudes, an exponent beyond. `max_int_digits` and `min_exp` are the
// bounds of the plain form (13 and -6 for 32-bit floats, 16 and -5 for 64-bit).
template <typename F>
std::string shortest_text(F value, int max_int_digits, int min_exp) {
    // Zero and negative zero compare equal, so only the sign bit can tell "-0.0" from "0.0".
    if (value == 0) return std::signbit(value) ? "-0.0" : "0.0";
    char buf[64];
    // Without a precision, to_chars gives the fewest digits that read back to the same F, so a
    // float must not be widened to double on the way here. The value must be finite: "inf" and
    // "nan" have no exponent for the steps below to read.
    auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
    std::string out;
    if (sci.front() == '-') {
        out += '-';
        sci.remove_prefix(1);
    }
    size_t e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits += c;
    int exponent = std::stoi(std::string(sci.substr(e + 1)));
    int length = static_cast<int>(digits.size());
    int kk = exponent + 1;  // value = 0.digits * 10^kk
    int k = kk - length;    // value = digits * 10^k
    // Whole numbers: 1200 arrives as "1.2e+03", so digits "12", kk 4 and k 2 give "1200.0".
    if (k >= 0 && kk <= max_int_digits) {
        out += digits + std::string(static_cast<size_t>(k), '0') + ".0";
    } else if (kk > 0 && kk <= max_int_digits) {
        // The point falls inside the digits: 1234.5 has digits "12345" and kk 4, which gives
        // "1234.5".
        out += digits.substr(0, static_cast<size_t>(kk)) + "." + digits.substr(static_cast<size_t>(kk));
    } else if (kk > min_exp && kk <= 0) {
        // Below one, -kk zeros follow the point: 0.0025 has digits "25" and kk -2, which gives
        // "0.0025".
        out += "0." + std::string(static_cast<size_t>(-kk), '0') + digits;
    } else if (length == 1) {
        // A single digit takes no point before the exponent: 1e20 has kk 21 and gives "1e20".
        // Longer digits take one after the first, as in "3.5e-7".
        out += digits + "e" + std::to_string(kk - 1);
    } else {
        out += digits.substr(0, 1) + "." + digits.substr(1) + "e" + std::to_string(kk - 1);
    }
    return out;
}

const char* kDateReasonInvalid = "input contains invalid characters";
const char* kDateReasonShort = "premature end of input";
const char* kDateReasonRange = "input is out of range";
const char* kDateReasonTrailing = "trailing input";

}  // namespace

JsonResult<Json> parse(std::string_view text) {
    Json root;
    StrictSax sax(root);
    bool ok = Json::sax_parse(text.begin(), text.end(), &sax);
    // The sax handler's text is preferred; the fixed one covers a stop that left no message.
    if (!ok) return std::unexpected(JsonError{sax.error().empty() ? "invalid JSON" : sax.error()});
    return root;
}

// Numbers are shown by their stored type, so 5 and 5.0 give different texts. The library stores a
// parsed integer as unsigned when it has no minus sign and as signed when it has one.
std::string describe(const Json& value) {
    switch (value.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return value.get<bool>() ? "boolean `true`" : "boolean `false`";
        case Json::value_t::number_integer: return fmt::format("integer `{}`", value.get<int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", value.get<uint64_t>());
        case Json::value_t::number_float: return "floating point `" + shortest_text(value.get<double>(), 16, -5) + "`";
        case Json::value_t::string:
            return "string " + platform::text::debug_quoted(value.get_ref<const std::string&>());
        case Json::value_t::object: return "map";
        case Json::value_t::array: return "sequence";
        default: return "byte array";
    }
}

JsonError invalid_type(const Json& value, std::string_view expected) {
    return {"invalid type: " + describe(value) + ", expected " + std::string(expected)};
}

JsonError missing_field(std::string_view key) {
    return {"missing field `" + std::string(key) + "`"};
}

JsonResult<std::string> read_string(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a string"));
    return value.get<std::string>();
}

JsonResult<bool> read_bool(const Json& value) {
    if (!value.is_boolean()) return std::unexpected(invalid_type(value, "a boolean"));
    return value.get<bool>();
}

namespace {
template <typename I>
JsonResult<I> read_int(const Json& value, std::string_view name) {
    // This test must come first, because is_number_integer() is also true for unsigned values.
    // Read as int64_t, 9223372036854775808 would turn negative and could pass the range check
    // below.
    if (value.is_number_unsigned()) {
        uint64_t v = value.get<uint64_t>();
        if (v > static_cast<uint64_t>(std::numeric_limits<I>::max()))
            return std::unexpected(JsonError{fmt::format("invalid value: integer `{}`, expected {}", v, name)});
        return static_cast<I>(v);
    }
    if (value.is_number_integer()) {
        int64_t v = value.get<int64_t>();
        if (v < std::numeric_limits<I>::min() || v > std::numeric_limits<I>::max())
            return std::unexpected(JsonError{fmt::format("invalid value: integer `{}`, expected {}", v, name)});
        return static_cast<I>(v);
    }
    // Floats end up here even when whole: 3.0 is refused as "floating point `3.0`".
    return std::unexpected(invalid_type(value, name));
}
}  // namespace

JsonResult<int32_t> read_i32(const Json& value) {
    return read_int<int32_t>(value, "i32");
}
JsonResult<int64_t> read_i64(const Json& value) {
    return read_int<int64_t>(value, "i64");
}

// Integers are accepted too, rounded to the nearest float where 24 bits of precision do not
// suffice: 16777217 is read as 16777216.
JsonResult<float> read_f32(const Json& value) {
    if (value.is_number_unsigned()) return static_cast<float>(value.get<uint64_t>());
    if (value.is_number_integer()) return static_cast<float>(value.get<int64_t>());
    if (value.is_number_float()) {
        double d = value.get<double>();
        // Beyond the 32-bit range (past the point where it would round to the
        // largest float) the value becomes an infinity.
        if (std::isfinite(d) && std::fabs(d) > std::numeric_limits<float>::max()) {
            // 3.4028235e38 lies just above the largest float yet rounds back to it, while 1e39
            // becomes an infinity, which ObjectWriter::f32 would later write as null.
            float rounded = static_cast<float>(d);
            if (std::isfinite(rounded)) return rounded;
            return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
        }
        return static_cast<float>(d);
    }
    return std::unexpected(invalid_type(value, "f32"));
}

// Reads strictly from left to right, with `pos` shared by both helpers. Date and clock ranges are
// checked only after the whole text has matched, so month 13 followed by extra characters is
// reported as trailing input, not as out of range.
std::expected<DateTime, std::string> parse_rfc3339(std::string_view s) {
    using namespace std::chrono;
    size_t pos = 0;
    // Reads exactly n digits into `out` and returns a reason only on failure. Text that ends early
    // and a wrong character get different reasons.
    auto digits = [&](size_t n, int& out) -> std::optional<std::string> {
        out = 0;
        for (size_t i = 0; i < n; ++i, ++pos) {
            if (pos >= s.size()) return kDateReasonShort;
            if (s[pos] < '0' || s[pos] > '9') return kDateReasonInvalid;
            out = out * 10 + (s[pos] - '0');
        }
        return std::nullopt;
    };
    auto expect = [&](std::string_view accepted) -> std::optional<std::string> {
        if (pos >= s.size()) return kDateReasonShort;
        if (accepted.find(s[pos]) == std::string_view::npos) return kDateReasonInvalid;
        ++pos;
        return std::nullopt;
    };
    int year, month, day, hour, minute, second;
    if (auto e = digits(4, year)) return std::unexpected(*e);
    if (auto e = expect("-")) return std::unexpected(*e);
    if (auto e = digits(2, month)) return std::unexpected(*e);
    if (auto e = expect("-")) return std::unexpected(*e);
    if (auto e = digits(2, day)) return std::unexpected(*e);
    if (auto e = expect("Tt ")) return std::unexpected(*e);
    if (auto e = digits(2, hour)) return std::unexpected(*e);
    if (auto e = expect(":")) return std::unexpected(*e);
    if (auto e = digits(2, minute)) return std::unexpected(*e);
    if (auto e = expect(":")) return std::unexpected(*e);
    if (auto e = digits(2, second)) return std::unexpected(*e);
    int64_t nanos = 0;
    if (pos < s.size() && s[pos] == '.') {
        ++pos;
        size_t start = pos;
        // The first digit counts 100000000 ns, so ".5" gives 500000000. After nine digits the
        // scale reaches 0, and further digits are accepted but add nothing.
        int64_t scale = 100000000;
        while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
            nanos += (s[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        // A point needs at least one digit after it.
        if (pos == start) return std::unexpected(pos >= s.size() ? kDateReasonShort : kDateReasonInvalid);
    }
    if (pos >= s.size()) return std::unexpected(kDateReasonShort);
    int offset_minutes = 0;
    if (s[pos] == 'Z' || s[pos] == 'z') {
        ++pos;
    } else if (s[pos] == '+' || s[pos] == '-') {
        int sign = s[pos] == '-' ? -1 : 1;
        ++pos;
        int oh, om;
        if (auto e = digits(2, oh)) return std::unexpected(*e);
        if (auto e = expect(":")) return std::unexpected(*e);
        if (auto e = digits(2, om)) return std::unexpected(*e);
        if (oh > 23 || om > 59) return std::unexpected(kDateReasonRange);
        // Signed minutes ahead of UTC, subtracted at the end: 12:00:00+02:00 gives 120 and becomes
        // 10:00:00 UTC.
        offset_minutes = sign * (oh * 60 + om);
    } else {
        return std::unexpected(kDateReasonInvalid);
    }
    if (pos != s.size()) return std::unexpected(kDateReasonTrailing);
    year_month_day ymd{std::chrono::year(year), std::chrono::month(static_cast<unsigned>(month)),
                       std::chrono::day(static_cast<unsigned>(day))};
    // ok() knows month lengths and leap years, so 2023-02-29 is refused here.
    if (!ymd.ok() || hour > 23 || minute > 59 || second > 60) return std::unexpected(kDateReasonRange);
    // A leap second (:60) counts as the last nanoseconds of its minute.
    if (second == 60) {
        second = 59;
        nanos += 1000000000;
    }
    DateTime t =
        sys_days(ymd) + hours(hour) + minutes(minute) + seconds(second) + nanoseconds(nanos) - minutes(offset_minutes);
    return t;
}

JsonResult<DateTime> read_datetime(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "an RFC 3339 formatted date and time string"));
    auto t = parse_rfc3339(value.get_ref<const std::string&>());
    if (!t) return std::unexpected(JsonError{std::move(t.error())});
    return *t;
}

JsonError unknown_variant(std::string_view given, std::span<const std::string_view> names) {
    std::string expected;
    if (names.size() == 2) {
        expected = fmt::format("`{}` or `{}`", names[0], names[1]);
    } else {
        expected = "one of ";
        for (size_t i = 0; i < names.size(); ++i) expected += fmt::format("{}`{}`", i ? ", " : "", names[i]);
    }
    return {fmt::format("unknown variant `{}`, expected {}", given, expected)};
}

// Returns the position in `names`, so the order of that list is part of the contract with the
// caller. The name is looked up before the value is checked: an unknown name is reported even if
// its value is not null either.
JsonResult<size_t> read_variant(const Json& value, std::span<const std::string_view> names) {
    auto lookup = [&](const std::string& text) -> JsonResult<size_t> {
        for (size_t i = 0; i < names.size(); ++i)
            if (names[i] == text) return i;
        return std::unexpected(unknown_variant(text, names));
    };
    if (value.is_string()) return lookup(value.get_ref<const std::string&>());
    if (value.is_object()) {
        // Must precede begin() below, which has no element to point at in an empty object.
        if (value.size() != 1) return std::unexpected(JsonError{"invalid value: map, expected map with a single key"});
        auto variant = lookup(value.begin().key());
        if (!variant) return variant;
        if (!value.begin().value().is_null())
            return std::unexpected(invalid_type(value.begin().value(), "unit variant"));
        return variant;
    }
    return std::unexpected(invalid_type(value, "string or map"));
}

// With these bounds 1e12 is written "1000000000000.0" and 1e13 "1e13"; 0.000001 stays plain and
// 1e-7 takes an exponent.
std::string f32_text(float value) {
    return shortest_text(value, 13, -6);
}

void append_string(std::string& out, std::string_view text) {
    out += '"';
    for (char ch : text) {
        unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\t': out += "\\t"; break;
            case '\n': out += "\\n"; break;
            case '\f': out += "\\f"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20)
                    out += fmt::format("\\u{:04x}", c);
                else
                    out += ch;
        }
    }
    out += '"';
}

// Each field writes its own separator in front, so no comma trails the last one. Keys are not
// checked for repeats; the caller must keep them distinct.
void ObjectWriter::key(std::string_view k) {
    if (!first_) out_ += ',';
    if (indented_) out_ += '\n';
    first_ = false;
    if (indented_) out_ += "  ";
    append_string(out_, k);
    out_ += indented_ ? ": " : ":";
}

ObjectWriter& ObjectWriter::null(std::string_view k) {
    key(k);
    out_ += "null";
    return *this;
}

ObjectWriter& ObjectWriter::string(std::string_view k, std::string_view text) {
    key(k);
    append_string(out_, text);
    return *this;
}

ObjectWriter& ObjectWriter::integer(std::string_view k, int64_t value) {
    key(k);
    out_ += std::to_string(value);
    return *this;
}

ObjectWriter& ObjectWriter::f32(std::string_view k, float value) {
    key(k);
    // The finite test guards f32_text, which cannot lay out NaN or infinities.
    out_ += std::isfinite(value) ? f32_text(value) : "null";
    return *this;
}

ObjectWriter& ObjectWriter::boolean(std::string_view k, bool value) {
    key(k);
    out_ += value ? "true" : "false";
    return *this;
}

// Moves the text out, so the writer is spent afterwards. An indented object without fields closes
// on the same line as "{}".
std::string ObjectWriter::finish() && {
    if (indented_)
        out_ += first_ ? "}" : "\n}";
    else
        out_ += "}";
    return std::move(out_);
}

}  // namespace tavrin_map::models::json
