#pragma once
// The user's settings file, settings.json in the data folder. tavrin never writes it.

#include <cstdint>
#include <optional>
#include <string>

#include <fmt/format.h>

namespace tavrin_core::models::settings {

struct Settings {
    // The cloud map service's key; present (even empty) turns the map store on.
    std::optional<std::string> api_key;
    uint64_t scrollback_length = 100000;

    bool operator==(const Settings&) const = default;
};

// Reads settings.json. Never fails: a missing file gives the defaults silently;
// any other problem prints "Warning: Failed to load settings, using defaults: "
// and the outermost message on standard error and gives the defaults.
Settings load_settings();

// The debug form, e.g. `Settings { api_key: Some(<redacted>), scrollback_length: 100000 }`;
// it tells only whether a key is set, never the key itself.
std::string debug_string(const Settings& settings);

}  // namespace tavrin_core::models::settings

template <>
struct fmt::formatter<tavrin_core::models::settings::Settings> : fmt::formatter<std::string_view> {
    template <typename Context>
    auto format(const tavrin_core::models::settings::Settings& settings, Context& ctx) const {
        return fmt::formatter<std::string_view>::format(tavrin_core::models::settings::debug_string(settings), ctx);
    }
};
