#pragma once
// The identifiers of a session and of the hotkeys registered with it.

#include <compare>
#include <cstdint>
#include <functional>

#include <fmt/format.h>

namespace tavrin_core::session {

// Names a session for the life of the application run; handed out by the main window.
struct SessionId {
    uint32_t value = 0;
    auto operator<=>(const SessionId&) const = default;
};

// Names one hotkey registered with a running session.
struct HotkeyId {
    uint64_t value = 0;
    auto operator<=>(const HotkeyId&) const = default;
};

}  // namespace tavrin_core::session

template <>
struct std::hash<tavrin_core::session::SessionId> {
    size_t operator()(tavrin_core::session::SessionId id) const noexcept { return std::hash<uint32_t>{}(id.value); }
};
template <>
struct std::hash<tavrin_core::session::HotkeyId> {
    size_t operator()(tavrin_core::session::HotkeyId id) const noexcept { return std::hash<uint64_t>{}(id.value); }
};

// Both are written as their decimal number.
template <>
struct fmt::formatter<tavrin_core::session::SessionId> : fmt::formatter<uint32_t> {
    auto format(tavrin_core::session::SessionId id, format_context& ctx) const {
        return fmt::formatter<uint32_t>::format(id.value, ctx);
    }
};
template <>
struct fmt::formatter<tavrin_core::session::HotkeyId> : fmt::formatter<uint64_t> {
    auto format(tavrin_core::session::HotkeyId id, format_context& ctx) const {
        return fmt::formatter<uint64_t>::format(id.value, ctx);
    }
};
