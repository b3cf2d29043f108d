#pragma once
// A small declarative field validator: rules on a record's fields, every failing
// field reported under its name with a code, a message and named parameters.
//
//   static const Validator<Config> validator = Validator<Config>()
//       .field("host", &Config::host, Length{.min = 1, .message = "Host cannot be empty"})
//       .field("port", &Config::port, Range{.min = 1, .max = 65535, .message = "..."});
//   auto ok = validator.validate(config);  // every rule runs; failures are collected

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace platform::validation {

using ParamValue = std::variant<int64_t, std::string>;

struct FieldError {
    std::string code;
    std::string message;
    std::map<std::string, ParamValue> params;

    bool operator==(const FieldError&) const = default;
};

class ValidationErrors {
public:
    void add(const std::string& field, FieldError error) { fields_[field].push_back(std::move(error)); }
    bool empty() const { return fields_.empty(); }
    const std::map<std::string, std::vector<FieldError>>& fields() const { return fields_; }

    // One line per failing field: "field: message, message", joined by line feeds.
    std::string to_string() const;

private:
    std::map<std::string, std::vector<FieldError>> fields_;
};

// Text length in Unicode characters (code "length"; parameters min, max, value).
struct Length {
    std::optional<int64_t> min = std::nullopt;
    std::optional<int64_t> max = std::nullopt;
    std::string message;
};

// Integer bounds, inclusive (code "range"; parameters min, max, value).
struct Range {
    std::optional<int64_t> min = std::nullopt;
    std::optional<int64_t> max = std::nullopt;
    std::string message;
};

// Number of Unicode characters in UTF-8 text (bytes that begin a character).
int64_t count_chars(std::string_view text);

FieldError length_error(const Length& rule, std::string_view value);
FieldError range_error(const Range& rule, int64_t value);

template <typename T>
class Validator {
public:
    Validator&& field(std::string name, std::string T::*member, Length rule) && {
        checks_.push_back(
            [name = std::move(name), member, rule = std::move(rule)](const T& record, ValidationErrors& out) {
                int64_t n = count_chars(record.*member);
                if ((rule.min && n < *rule.min) || (rule.max && n > *rule.max))
                    out.add(name, length_error(rule, record.*member));
            });
        return std::move(*this);
    }

    template <typename N>
    requires std::is_integral_v<N> Validator && field(std::string name, N T::*member, Range rule) && {
        checks_.push_back(
            [name = std::move(name), member, rule = std::move(rule)](const T& record, ValidationErrors& out) {
                int64_t n = static_cast<int64_t>(record.*member);
                if ((rule.min && n < *rule.min) || (rule.max && n > *rule.max)) out.add(name, range_error(rule, n));
            });
        return std::move(*this);
    }

    // Runs every rule and collects every failure.
    std::expected<void, ValidationErrors> validate(const T& record) const {
        ValidationErrors errors;
        for (const auto& check : checks_) check(record, errors);
        if (errors.empty()) return {};
        return std::unexpected(std::move(errors));
    }

private:
    std::vector<std::function<void(const T&, ValidationErrors&)>> checks_;
};

}  // namespace platform::validation
