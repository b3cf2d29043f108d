#pragma once
// Helpers for the project's tagged unions: a struct with its variants as nested
// structs and one `std::variant` member named `value`, e.g.
//
//   RuntimeAction action = RuntimeAction::Send{text};
//   if (auto* send = get_if<RuntimeAction::Send>(action)) ...

#include <variant>

namespace tavrin_core {

template <typename V, typename Union>
bool holds(const Union& u) {
    return std::holds_alternative<V>(u.value);
}

template <typename V, typename Union>
const V* get_if(const Union& u) {
    return std::get_if<V>(&u.value);
}

template <typename V, typename Union>
V* get_if(Union& u) {
    return std::get_if<V>(&u.value);
}

}  // namespace tavrin_core
