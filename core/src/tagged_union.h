#pragma once
// Helpers for the project's tagged unions: a struct with its variants as nested
// structs, one `std::variant` member named `value`, and the converting
// constructor TAVRIN_TAGGED_UNION writes, e.g.
//
//   struct RuntimeAction {
//       struct Send { ... };
//       using Value = std::variant<Send, ...>;
//       Value value;
//       TAVRIN_TAGGED_UNION(RuntimeAction)
//   };
//
//   RuntimeAction action = RuntimeAction::Send{text};
//   if (auto* send = get_if<RuntimeAction::Send>(action)) ...

#include <type_traits>
#include <utility>
#include <variant>

// The constructor from any one variant (or anything `Value` takes). A macro,
// not a base: a base is named before the nested variants exist, so it could
// not hold `value`.
#define TAVRIN_TAGGED_UNION(Name)                \
    template <typename V>                        \
    requires std::is_constructible_v<Value, V&&> \
    constexpr Name(V&& v) : value(std::forward<V>(v)) {}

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
