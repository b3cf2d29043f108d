#pragma once
// Problems that do not stop a data-folder operation: "Warning: " lines on standard
// error and "Info: " lines on standard output, each written whole with a line feed.

#include <string_view>

#include "core/src/error.h"

namespace tavrin_core::models::console {

void warning(std::string_view text);
void info(std::string_view text);

// A file that did not load and is skipped: the warning `text` followed by the
// error's outermost message, and the same with every cause in the application
// log, where a player looking for the reason will look.
void skipped(std::string_view text, const Error& error);

}  // namespace tavrin_core::models::console
