/*
 * Turns settings.json into a Settings value: try_load finds and reads the file, parse_settings
 * decodes it, and each hands its error up until load_settings swaps it for a warning and the
 * defaults.
 */
#include "core/src/models/settings.h"

#include "core/src/error.h"
#include "core/src/files.h"
#include "core/src/home.h"
#include "core/src/models/console.h"
#include "core/src/models/json.h"

namespace tavrin_core::models::settings {

namespace {

Result<Settings> parse_settings(std::string_view text) {
    auto root = json::parse(text);
    if (!root) return std::unexpected(std::move(root.error()));
    auto record = json::Record::open(*root, "struct Settings");
    if (!record) return std::unexpected(std::move(record.error()));
    // One bad field costs the whole file: a good api_key beside an unreadable scrollback_length is
    // dropped with it, and load_settings gives 100000 and no key.
    Settings settings;
    if (auto ok = json::first_error(
            {record->read("api_key", settings.api_key), record->read("scrollback_length", settings.scrollback_length)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    return settings;
}

Result<Settings> try_load() {
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    std::filesystem::path path = *home / "settings.json";
    auto text = files::read_text_if_exists(path);
    if (!text)
        return std::unexpected(std::move(text.error()).context("Failed to read settings.json at " + path_plain(path)));
    // The outer Result tells of a failed read, the inner optional of a missing file; only the
    // second gives the defaults without a warning.
    if (!*text) return Settings{};
    auto settings = parse_settings(**text);
    if (!settings) return std::unexpected(std::move(settings.error()).context("Failed to parse settings.json"));
    return settings;
}

}  // namespace

Settings load_settings() {
    auto settings = try_load();
    if (settings) return *settings;
    console::warning("Failed to load settings, using defaults: " + settings.error().message());
    return Settings{};
}

std::string debug_string(const Settings& settings) {
    // The test is for presence, so an empty key shows as Some too.
    return fmt::format("Settings {{ api_key: {}, scrollback_length: {} }}",
                       settings.api_key ? "Some(<redacted>)" : "None", settings.scrollback_length);
}

}  // namespace tavrin_core::models::settings
