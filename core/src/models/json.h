#pragma once
// The strict JSON reader and the pretty writer of the data folder's files.
//
// Reading: `parse` takes exactly one JSON value with only white space around it
// into a small tree that keeps every object member in file order (duplicates
// included) and the position of every value. `Record` then reads an object as the
// fields of a record: a field given twice is an error, keys the record does not
// have are skipped whatever their value, and `decode` converts a value to a field's
// type (numbers must fit it, null only into std::optional). Every error names the
// problem and its line and column.
//
// Writing: `pretty` prints with a two-space indent, one member or element per line
// and no line feed after the last brace.

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/src/error.h"

namespace tavrin_core::models::json {

// Line and column (both from 1) of the last character of a value.
struct Position {
    size_t line = 1;
    size_t column = 0;
};

struct Member;
struct Null {};

struct Value {
    using Array = std::vector<Value>;
    using Object = std::vector<Member>;
    // Negative integers are int64_t, the others uint64_t; anything with a
    // fraction or exponent (or too large for 64 bits) is a double.
    std::variant<Null, bool, int64_t, uint64_t, double, std::string, Array, Object> data;
    Position pos;

    bool is_null() const { return std::holds_alternative<Null>(data); }
    const Object* object() const { return std::get_if<Object>(&data); }
};

struct Member {
    std::string key;
    Value value;
    Position key_pos;
};

Result<Value> parse(std::string_view text);

// An error about `value`, at its position: "<problem> at line L column C".
Error error_at(const Value& value, std::string_view problem);
// "invalid type: <what the value is>, expected <expected>".
Error invalid_type(const Value& value, std::string_view expected);

Result<void> decode(const Value& value, std::string& out);
Result<void> decode(const Value& value, bool& out);
Result<void> decode(const Value& value, uint16_t& out);
Result<void> decode(const Value& value, uint64_t& out);
Result<void> decode(const Value& value, std::vector<std::string>& out);

// null reads as no value; anything else as T.
template <typename T>
Result<void> decode(const Value& value, std::optional<T>& out) {
    if (value.is_null()) {
        out.reset();
        return {};
    }
    T inner{};
    if (auto ok = decode(value, inner); !ok) return ok;
    out = std::move(inner);
    return {};
}

// The members of one JSON object read as a record's fields.
class Record {
public:
    // `expected` names the record in type errors, e.g. "struct ServerConfig".
    static Result<Record> open(const Value& value, std::string_view expected);

    // The field's value, or nullptr when the key is missing; an error when it is
    // given twice.
    Result<const Value*> find(std::string_view key) const;

    // Reads the field into `out` when present (leaving `out` as it is otherwise)
    // and tells whether it was.
    template <typename T>
    Result<bool> field(std::string_view key, T& out) const {
        auto found = find(key);
        if (!found) return std::unexpected(std::move(found.error()));
        if (!*found) return false;
        if (auto ok = decode(**found, out); !ok) return std::unexpected(std::move(ok.error()));
        return true;
    }

    // As field, without telling whether the key was there.
    template <typename T>
    Result<void> read(std::string_view key, T& out) const {
        auto got = field(key, out);
        if (!got) return std::unexpected(std::move(got.error()));
        return {};
    }

    // As field, but a missing key is the error "missing field `key`".
    template <typename T>
    Result<void> required(std::string_view key, T& out) const {
        auto got = field(key, out);
        if (!got) return std::unexpected(std::move(got.error()));
        if (!*got) return std::unexpected(missing(key));
        return {};
    }

    const Value::Object& members() const { return *value_->object(); }

private:
    explicit Record(const Value* value) : value_(value) {}
    Error missing(std::string_view key) const;
    const Value* value_;
};

// The first failure of several field reads (made in order), or success.
Result<void> first_error(std::initializer_list<Result<void>> reads);

// The same value as the writer's type, members in file order (a key given twice
// keeps its first place and its last value).
nlohmann::ordered_json to_ordered(const Value& value);

// Prints `value` in the pretty form. Fails only on text that is not UTF-8.
Result<std::string> pretty(const nlohmann::ordered_json& value);

}  // namespace tavrin_core::models::json
