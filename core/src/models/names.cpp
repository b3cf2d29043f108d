#include "core/src/models/names.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <fmt/format.h>

namespace tavrin_core::models::names {

bool is_valid_name(std::string_view name) {
    if (name.empty()) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(name.data());
    int32_t length = static_cast<int32_t>(name.size());
    for (int32_t i = 0; i < length;) {
        UChar32 c;
        U8_NEXT(bytes, i, length, c);
        if (c < 0) return false;
        if (c == '_' || c == '-') continue;
        if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC)) continue;
        int8_t category = u_charType(c);
        if (category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER || category == U_OTHER_NUMBER) continue;
        return false;
    }
    return true;
}

Result<void> check_folder_name(std::string_view kind, std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
        name.find('\0') != std::string_view::npos) {
        return make_error(fmt::format("Invalid {} name: {}. A name cannot be empty, \".\" or \"..\", or contain \"/\" or NUL.",
                                      kind, path_quoted(std::string(name))));
    }
    return {};
}

}  // namespace tavrin_core::models::names
