/*
 * Checks how load_settings turns the contents of settings.json into a Settings value, and what it
 * writes to standard error on the way. The file has to be in the data folder of a TempHome before
 * the load. Contents that cannot be parsed or read give the defaults as a whole plus one warning,
 * while a missing file gives them silently. The last test pins the printed forms, which must not
 * reveal the key.
 */
#include <gtest/gtest.h>

#include "core/src/models/settings.h"
#include "test_support/src/temp_home.h"

using tavrin_core::models::settings::load_settings;
using tavrin_core::models::settings::Settings;
using tavrin_test::TempHome;

namespace {

// Loads settings.json holding `text` (or no file when nullopt), returning the
// settings and what was written to standard error.
std::pair<Settings, std::string> load_with(const std::optional<std::string>& text) {
    TempHome home;
    if (text) tavrin_test::write_file(home.data_folder() / "settings.json", *text);
    // Started after the file is written, so the captured text is what the load itself printed.
    testing::internal::CaptureStderr();
    Settings settings = load_settings();
    return {settings, testing::internal::GetCapturedStderr()};
}

const std::string kParseWarning = "Warning: Failed to load settings, using defaults: Failed to parse settings.json\n";

}  // namespace

TEST(Settings, ReadsFieldsAndDefaults) {
    struct Case {
        std::optional<std::string> file;
        Settings expected;
        std::string warning;
    };
    // A parse failure keeps no field: a key of "k" beside a length of -1 comes back as no key and
    // 100000. Unknown names may even repeat, as "other" does, but a repeated api_key fails. An
    // empty key stays distinct from null, and an empty file fails where a missing one does not.
    const Case cases[] = {
        {std::nullopt, {}, ""},
        {R"({"api_key": null})", {std::nullopt, 100000}, ""},
        {R"({"api_key": ""})", {std::string(), 100000}, ""},
        {" {\"api_key\": \"k\", \"scrollback_length\": 5}\n", {std::string("k"), 5}, ""},
        {R"({"theme": {"nested": [1, 2]}, "other": 1, "other": 2})", {}, ""},
        {R"({"api_key": "k", "scrollback_length": -1})", {}, kParseWarning},
        {R"({"api_key": "k", "scrollback_length": 1.5})", {}, kParseWarning},
        {R"({"api_key": "k", "scrollback_length": null})", {}, kParseWarning},
        {R"({"api_key": "a", "api_key": "b"})", {}, kParseWarning},
        {R"({"api_key": 5})", {}, kParseWarning},
        {R"({} {})", {}, kParseWarning},
        {"[]", {}, kParseWarning},
        {"", {}, kParseWarning},
    };
    for (const Case& c : cases) {
        auto [settings, err] = load_with(c.file);
        EXPECT_EQ(settings, c.expected) << c.file.value_or("<missing>");
        EXPECT_EQ(err, c.warning) << c.file.value_or("<missing>");
    }
}

TEST(Settings, UnreadableFileWarnsWithPath) {
    TempHome home;
    std::filesystem::create_directories(home.data_folder() / "settings.json");  // a folder cannot be read as text
    testing::internal::CaptureStderr();
    EXPECT_EQ(load_settings(), Settings{});
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Warning: Failed to load settings, using defaults: Failed to read settings.json at " +
                  (home.data_folder() / "settings.json").string() + "\n");
}

TEST(Settings, DebugFormNeverShowsTheKey) {
    Settings with_key{std::string("secret-key-123"), 42};
    std::string shown = fmt::format("{}", with_key);
    EXPECT_EQ(shown, "Settings { api_key: Some(<redacted>), scrollback_length: 42 }");
    // Still catches a leaked key if the exact text above is changed one day.
    EXPECT_EQ(shown.find("secret"), std::string::npos);
    EXPECT_EQ(tavrin_core::models::settings::debug_string(Settings{}),
              "Settings { api_key: None, scrollback_length: 100000 }");
}
