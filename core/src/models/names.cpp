/*
 * Two strengths of name check: a narrow character rule for names being created, and a looser one
 * that only keeps a name a single path component. The character rules walk the UTF-8 text one code
 * point at a time with ICU and stop at the first one refused.
 */
#include "core/src/models/names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

namespace tavrin_core::models::names {

namespace {

bool is_letter_or_number(UChar32 c) {
    if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) return true;
    // Alphabetic does not cover decimal digits or signs such as "²", so numbers are accepted by
    // their general category.
    int8_t category = u_charType(c);
    return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER;
}

template <class Allowed>
bool all_characters(std::string_view text, Allowed allowed) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(text.data());
    int32_t length = static_cast<int32_t>(text.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        // U8_NEXT has already moved `i` past the whole sequence and gives a negative value for
        // ill-formed UTF-8, which is refused before `allowed` sees it.
        if (c < 0 || !allowed(c)) return false;
    }
    return true;
}

}  // namespace

bool is_valid_name(std::string_view name) {
    return !name.empty() &&
           all_characters(name, [](UChar32 c) { return c == '_' || c == '-' || is_letter_or_number(c); });
}

bool is_letters_and_numbers(std::string_view text) {
    return all_characters(text, is_letter_or_number);
}

Result<void> check_folder_name(std::string_view kind, std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return make_error(
            fmt::format("Invalid {} name: {}. A name cannot be empty, \".\" or \"..\", or contain \"/\" or NUL.", kind,
                        path_quoted(std::string(name))));
    }
    return {};
}

}  // namespace tavrin_core::models::names
