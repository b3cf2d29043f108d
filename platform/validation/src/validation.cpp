/*
 * Builds the errors that Validator's checks record once a rule has failed, and renders them as
 * text. The comparison with the bounds happens in the validator, not here.
 */
#include "platform/validation/src/validation.h"

namespace platform::validation {

namespace {

// An unset bound leaves its key out, so params name only limits the rule has.
void add_bounds(FieldError& error, const std::optional<int64_t>& min, const std::optional<int64_t>& max) {
    if (min) error.params["min"] = *min;
    if (max) error.params["max"] = *max;
}

}  // namespace

std::string ValidationErrors::to_string() const {
    std::string out;
    for (const auto& [field, errors] : fields_) {
        if (!out.empty()) out += '\n';
        out += field;
        out += ": ";
        for (size_t i = 0; i < errors.size(); ++i) {
            if (i) out += ", ";
            out += errors[i].message;
        }
    }
    return out;
}

// Skips continuation bytes (10xxxxxx), so C3 A9 counts as one. The input is not checked for
// validity.
int64_t count_chars(std::string_view text) {
    int64_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

FieldError length_error(const Length& rule, std::string_view value) {
    FieldError error{"length", rule.message, {}};
    add_bounds(error, rule.min, rule.max);
    error.params["value"] = std::string(value);
    return error;
}

FieldError range_error(const Range& rule, int64_t value) {
    FieldError error{"range", rule.message, {}};
    add_bounds(error, rule.min, rule.max);
    error.params["value"] = value;
    return error;
}

}  // namespace platform::validation
