#pragma once
// Problems that do not stop a data-folder operation: "Warning: " lines on standard
// error and "Info: " lines on standard output, each written whole with a line feed.

#include <string_view>

namespace tavrin_core::models::console {

void warning(std::string_view text);
void info(std::string_view text);

}  // namespace tavrin_core::models::console
