#pragma once
// Strict JSON reading and exact JSON writing for the map model.
//
// Reading: values are walked as the cloud map service sent them (key order
// kept), integers and floats are kept apart, and failures carry one-line texts
// such as "invalid type: null, expected a string" or "missing field `rev`".
// Writing: compact or indented objects with every key in order, shortest
// float text, and null for absent values and for NaN and the infinities.

#include <chrono>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "map/src/models/ids.h"

namespace tavrin_map::models::json {

using Json = nlohmann::ordered_json;

// A failure to read JSON: the reader's display text.
struct JsonError {
    std::string message;
};

template <typename T>
using JsonResult = std::expected<T, JsonError>;

// Parses JSON text, keeping the order of object keys and refusing an object
// that repeats a key ("duplicate field `name`"). Syntax errors end with
// " at line {} column {}".
JsonResult<Json> parse(std::string_view text);

// What a value is, as failure texts show it: "null", "boolean `true`",
// "integer `5`", "floating point `3.0`", "string \"abc\"", "map", "sequence".
std::string describe(const Json& value);

JsonError invalid_type(const Json& value, std::string_view expected);
JsonError missing_field(std::string_view key);

// Primitive readers.
JsonResult<std::string> read_string(const Json& value);
JsonResult<bool> read_bool(const Json& value);
JsonResult<int32_t> read_i32(const Json& value);
JsonResult<int64_t> read_i64(const Json& value);
JsonResult<float> read_f32(const Json& value);

// A UUID id: a string in any standard UUID form.
template <typename Tag>
JsonResult<Uuid<Tag>> read_id(const Json& value) {
    if (!value.is_string()) return std::unexpected(invalid_type(value, "a UUID string"));
    auto id = Uuid<Tag>::parse(value.get_ref<const std::string&>());
    if (!id) return std::unexpected(JsonError{std::move(id.error())});
    return *id;
}

// A UTC instant with nanosecond precision.
using DateTime = std::chrono::sys_time<std::chrono::nanoseconds>;
// An RFC 3339 date and time with its offset ("T", "t" or a space between
// date and time); the failure text is the date parser's reason.
std::expected<DateTime, std::string> parse_rfc3339(std::string_view text);
JsonResult<DateTime> read_datetime(const Json& value);

// An enumeration: its variant's text, or an object whose one key names the
// variant and holds null.
JsonResult<size_t> read_variant(const Json& value, std::span<const std::string_view> names);
JsonError unknown_variant(std::string_view given, std::span<const std::string_view> names);

// A list, each element read by `read`.
template <typename T, typename Reader>
JsonResult<std::vector<T>> read_list(const Json& value, Reader read) {
    if (!value.is_array()) return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> out;
    out.reserve(value.size());
    for (const Json& element : value) {
        auto item = read(element);
        if (!item) return std::unexpected(std::move(item.error()));
        out.push_back(std::move(*item));
    }
    return out;
}

// An optional value: an absent key and null are both none.
template <typename T, typename Reader>
JsonResult<std::optional<T>> read_optional(const Json& value, Reader read) {
    if (value.is_null()) return std::optional<T>();
    auto item = read(value);
    if (!item) return std::unexpected(std::move(item.error()));
    return std::optional<T>(std::move(*item));
}

// One field of a record: its JSON key, whether it must be present, and how
// its value is read into the record.
template <typename R>
struct Field {
    std::string_view key;
    bool required;
    std::optional<JsonError> (*read)(const Json& value, R& record);
};

// Reads a record from an object (keys in their order; unknown keys skipped;
// then required fields tested in declaration order) or from an array holding
// exactly its field values in declaration order.
template <typename R>
JsonResult<R> read_record(const Json& value, std::string_view struct_name, std::span<const Field<R>> fields) {
    R record{};
    if (value.is_object()) {
        std::vector<bool> seen(fields.size());
        for (auto it = value.begin(); it != value.end(); ++it) {
            for (size_t i = 0; i < fields.size(); ++i) {
                if (fields[i].key != it.key()) continue;
                if (auto err = fields[i].read(it.value(), record)) return std::unexpected(std::move(*err));
                seen[i] = true;
                break;
            }
        }
        for (size_t i = 0; i < fields.size(); ++i)
            if (fields[i].required && !seen[i]) return std::unexpected(missing_field(fields[i].key));
        return record;
    }
    if (value.is_array()) {
        for (size_t i = 0; i < fields.size(); ++i) {
            if (i >= value.size())
                return std::unexpected(JsonError{"invalid length " + std::to_string(value.size()) + ", expected " +
                                                 std::string(struct_name) + " with " + std::to_string(fields.size()) +
                                                 " elements"});
            if (auto err = fields[i].read(value[i], record)) return std::unexpected(std::move(*err));
        }
        if (value.size() > fields.size())
            return std::unexpected(
                JsonError{"invalid length " + std::to_string(value.size()) + ", expected fewer elements in array"});
        return record;
    }
    return std::unexpected(invalid_type(value, struct_name));
}

// Stores the result of a reader into a field, or returns its failure.
template <typename T, typename U>
std::optional<JsonError> assign(JsonResult<T> result, U& field) {
    if (!result) return std::move(result.error());
    field = std::move(*result);
    return std::nullopt;
}

// Shortest text that reads back to the same 32-bit float, with a ".0" on
// whole numbers and an exponent for very large or small magnitudes
// ("1.0", "0.1", "1e20", "-3.5e-7"). Only for finite values.
std::string f32_text(float value);

// Writes one JSON object, compact ({"a":1,"b":null}) or indented (two
// spaces, one field a line).
class ObjectWriter {
public:
    explicit ObjectWriter(bool indented) : indented_(indented), out_("{") {}

    ObjectWriter& null(std::string_view key);
    ObjectWriter& string(std::string_view key, std::string_view text);
    ObjectWriter& integer(std::string_view key, int64_t value);
    ObjectWriter& f32(std::string_view key, float value);  // NaN and infinities as null
    ObjectWriter& boolean(std::string_view key, bool value);

    template <typename T>
    ObjectWriter& string(std::string_view key, const std::optional<T>& text) {
        return text ? string(key, std::string_view(*text)) : null(key);
    }
    ObjectWriter& integer(std::string_view key, const std::optional<int64_t>& v) {
        return v ? integer(key, *v) : null(key);
    }
    ObjectWriter& integer(std::string_view key, const std::optional<int32_t>& v) {
        return v ? integer(key, *v) : null(key);
    }
    ObjectWriter& f32(std::string_view key, const std::optional<float>& v) { return v ? f32(key, *v) : null(key); }
    ObjectWriter& boolean(std::string_view key, const std::optional<bool>& v) {
        return v ? boolean(key, *v) : null(key);
    }

    std::string finish() &&;

private:
    void key(std::string_view key);
    bool indented_;
    bool first_ = true;
    std::string out_;
};

// A JSON string literal: quotes, backslashes and control characters escaped.
void append_string(std::string& out, std::string_view text);

}  // namespace tavrin_map::models::json
