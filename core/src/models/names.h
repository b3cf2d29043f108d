#pragma once
// Names of servers and profiles, which become folder names in the data folder.

#include <string_view>

#include "core/src/error.h"

namespace tavrin_core::models::names {

// The rule for a new server or profile: at least one character, and every
// character a Unicode letter (Alphabetic) or number (Nd, Nl, No), "_" or "-".
bool is_valid_name(std::string_view name);

// True when every character is a Unicode letter (Alphabetic) or number (Nd, Nl,
// No); the rule of automation script names. True for the empty text.
bool is_letters_and_numbers(std::string_view text);

// Refuses a name that would not stay one folder inside its parent: empty, ".",
// "..", or holding "/" or NUL. `kind` is "server" or "profile".
Result<void> check_folder_name(std::string_view kind, std::string_view name);

}  // namespace tavrin_core::models::names
