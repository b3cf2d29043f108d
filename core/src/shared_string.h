/*
 * Moves a finished string or list into one const heap object, so copying a handle never copies the
 * text.
 */
#pragma once
// Immutable text shared between threads by reference count.

#include <memory>
#include <string>
#include <vector>

namespace tavrin_core {

using SharedString = std::shared_ptr<const std::string>;
using SharedStringList = std::shared_ptr<const std::vector<std::string>>;

inline SharedString make_shared_string(std::string text) {
    return std::make_shared<const std::string>(std::move(text));
}

inline SharedStringList make_shared_string_list(std::vector<std::string> items) {
    // Passing an rvalue list avoids copying its strings; an lvalue is copied once.
    return std::make_shared<const std::vector<std::string>>(std::move(items));
}

}  // namespace tavrin_core
