#pragma once
// Identities the message-driven layer hands out: window ids from one process-wide
// counter (unique and ordered within the run) and widget ids by name.

#include <compare>
#include <cstdint>
#include <functional>
#include <string>

namespace gui {

class WindowId {
public:
    // A new id, greater than every id given before in this process.
    static WindowId unique();
    constexpr explicit WindowId(std::uint64_t value) : value_(value) {}

    constexpr std::uint64_t value() const { return value_; }
    friend constexpr auto operator<=>(WindowId, WindowId) = default;

private:
    std::uint64_t value_;
};

std::string to_string(WindowId id);

// Names a widget so that tasks can focus it or select its text.
class WidgetId {
public:
    // A new id with a name no other call of unique() gives.
    static WidgetId unique();
    explicit WidgetId(std::string name) : name_(std::move(name)) {}

    const std::string& name() const { return name_; }
    friend bool operator==(const WidgetId&, const WidgetId&) = default;

private:
    std::string name_;
};

}  // namespace gui

template <>
struct std::hash<gui::WindowId> {
    std::size_t operator()(gui::WindowId id) const noexcept { return std::hash<std::uint64_t>{}(id.value()); }
};

template <>
struct std::hash<gui::WidgetId> {
    std::size_t operator()(const gui::WidgetId& id) const noexcept { return std::hash<std::string>{}(id.name()); }
};
