/*
 * Keeps each profile as a folder with a profile.json under <home>/<server>/profiles, and reads,
 * lists, creates, updates and deletes those folders. Operations that take names check them before
 * joining them into a path, then look at what is on disk. Reading goes from text to JSON tree to
 * ProfileConfig to validate; writing goes from validate to pretty JSON to
 * store_support::write_config_file. Nothing is cached here, so a load shows what the disk holds at
 * that moment. Failures come back as Result errors that gain context on the way up.
 */
#include "core/src/models/profile.h"

#include <system_error>

#include "core/src/files.h"
#include "core/src/home.h"
#include "core/src/models/console.h"
#include "core/src/models/json.h"
#include "core/src/models/names.h"
#include "core/src/models/store_support.h"

namespace tavrin_core::models::profile {

namespace fs = std::filesystem;

namespace {

// Both keys must be present, though their texts may be empty; other keys are skipped. The braced
// list is evaluated left to right and both reads run, so when both fail the error about "caption"
// is the one returned.
Result<ProfileConfig> parse_profile_config(std::string_view text) {
    auto root = json::parse(text);
    if (!root) return std::unexpected(std::move(root.error()));
    auto record = json::Record::open(*root, "struct ProfileConfig");
    if (!record) return std::unexpected(std::move(record.error()));
    ProfileConfig config;
    if (auto ok = json::first_error(
            {record->required("caption", config.caption), record->required("send_on_connect", config.send_on_connect)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    return config;
}

// Must run before either name is joined into a path: a name such as "/tmp" is absolute, and
// fs::path's operator/ would then drop everything to its left. The server is checked first, so its
// error wins when both names are bad.
Result<void> check_names(const std::string& server, const std::string& profile) {
    if (auto ok = names::check_folder_name("server", server); !ok) return ok;
    return names::check_folder_name("profile", profile);
}

// "'<profile>' in server '<server>'", as most messages name a profile.
std::string named(const std::string& server, const std::string& profile) {
    return "'" + profile + "' in server '" + server + "'";
}

// The folder of an existing profile. A missing one is "Profile '<profile>' not
// found in server '<server>'" + `not_found_suffix`, with the context line
// `looked` + the folder; a path that is no folder is an error too.
Result<fs::path> existing_profile_dir(const std::string& server, const std::string& profile,
                                      std::string_view not_found_suffix, std::string_view looked) {
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    // A missing server folder also ends up as "profile not found", since only the full path is
    // examined.
    fs::path dir = *home / server / "profiles" / profile;
    files::PathKind kind = files::path_kind(dir);
    if (!kind.exists) {
        return std::unexpected(
            Error("Profile '" + profile + "' not found in server '" + server + "'" + std::string(not_found_suffix))
                .context(std::string(looked) + path_quoted(dir)));
    }
    if (!kind.is_dir)
        return make_error("Path for profile " + named(server, profile) +
                          " exists but is not a directory: " + path_quoted(dir));
    return dir;
}

}  // namespace

std::expected<void, platform::validation::ValidationErrors> validate(const ProfileConfig&) {
    return {};
}

// ordered_json keeps insertion order, so "caption" is written before "send_on_connect". The outer
// braces make an object because each inner pair starts with a string. Text in `config` that is not
// UTF-8 makes this fail.
Result<std::string> to_pretty_json(const ProfileConfig& config) {
    return json::pretty(
        nlohmann::ordered_json{{"caption", config.caption}, {"send_on_connect", config.send_on_connect}});
}

// Reading, parsing and validation each add their own context line with the path, so a message
// tells which stage refused the file.
Result<ProfileConfig> load_profile_config(const fs::path& path) {
    auto text = files::read_text(path);
    if (!text)
        return std::unexpected(
            std::move(text.error()).context("Failed to read profile config file: " + path_quoted(path)));
    auto config = parse_profile_config(*text);
    if (!config)
        return std::unexpected(
            std::move(config.error()).context("Failed to parse profile config file: " + path_quoted(path)));
    if (auto valid = validate(*config); !valid)
        return std::unexpected(
            store_support::invalid_config(valid.error(), "Profile config validation failed: " + path_quoted(path)));
    return config;
}

Result<Profile> load_profile(const std::string& server, const std::string& profile) {
    if (auto ok = check_names(server, profile); !ok) return std::unexpected(std::move(ok.error()));
    auto dir = existing_profile_dir(server, profile, "", "Looked in directory: ");
    if (!dir) return std::unexpected(std::move(dir.error()));
    auto config = load_profile_config(*dir / "profile.json");
    if (!config)
        return std::unexpected(
            std::move(config.error()).context("Failed to load config for profile " + named(server, profile)));
    // The folder path is moved out only here, after its last use in building the profile.json
    // path.
    return Profile{profile, std::move(*dir), std::move(*config)};
}

Result<std::vector<Profile>> load_profiles(const std::string& server) {
    if (auto ok = names::check_folder_name("server", server); !ok) return std::unexpected(std::move(ok.error()));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path profiles_dir = *home / server / "profiles";
    // Trouble with a single entry goes to this callback as a warning; a failure to list the folder
    // itself comes back as an errno value in `entries.error()`.
    auto entries = files::list_dir(profiles_dir, [&](const Error& error) {
        console::warning("Failed to read profile directory entry in server '" + server + "': " + error.message());
    });
    if (!entries) {
        // Only ENOENT means "no profiles yet". Other errno values, such as EACCES, fail the whole
        // call, so an unreadable folder is not mistaken for an empty one.
        if (entries.error() == ENOENT) return std::vector<Profile>{};
        return std::unexpected(Error::from_errno(entries.error())
                                   .context("Failed to read profiles directory for server '" + server + "' at " +
                                            path_plain(profiles_dir)));
    }
    std::vector<Profile> profiles;
    for (const std::string& entry : *entries) {
        fs::path dir = profiles_dir / entry;
        // Plain files in the profiles folder are passed over without a warning.
        if (!files::path_kind(dir).is_dir) continue;
        // Tested before `entry` is used in messages or as a profile name; the warning shows the
        // quoted path instead of the raw bytes.
        if (!is_valid_utf8(entry)) {
            console::warning("Skipping profile directory with non-UTF8 name in server '" + server +
                             "': " + path_quoted(dir));
            continue;
        }
        auto config = load_profile_config(dir / "profile.json");
        // One broken profile.json costs only that profile: it is reported and the loop goes on
        // with the rest.
        if (!config) {
            console::skipped("Skipping profile " + named(server, entry) + ". Failed to load config: ", config.error());
            continue;
        }
        profiles.push_back(Profile{entry, dir, std::move(*config)});
    }
    return profiles;
}

Result<Profile> create_profile(const std::string& server, const std::string& profile, const ProfileConfig& config) {
    // Narrower than the check used for loading, updating and deleting: "my.char" is refused here,
    // yet a folder of that name made by hand can still be loaded. This rule already excludes "/",
    // "." and the empty name, so only the server name needs check_folder_name.
    if (!names::is_valid_name(profile))
        return make_error("Invalid profile name: '" + profile + "'. Use only alphanumeric, underscore, or hyphen.");
    if (auto ok = names::check_folder_name("server", server); !ok) return std::unexpected(std::move(ok.error()));
    if (auto valid = validate(config); !valid)
        return std::unexpected(store_support::invalid_config(
            valid.error(), "Invalid configuration for profile " + named(server, profile)));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path server_dir = *home / server;
    // The server folder and its profiles folder must already exist; neither is made here. They are
    // tested separately so that the message names the one that is absent.
    if (!files::path_kind(server_dir).is_dir)
        return make_error("Server directory not found or not a directory: " + path_quoted(server_dir));
    fs::path profiles_dir = server_dir / "profiles";
    if (!files::path_kind(profiles_dir).is_dir)
        return make_error("Profiles directory not found within server '" + server + "': " + path_quoted(profiles_dir));
    fs::path dir = profiles_dir / profile;
    // Anything at this path blocks creation, a plain file included, so an existing profile is
    // never overwritten by a create.
    if (files::path_kind(dir).exists)
        return make_error("Profile '" + profile + "' already exists in server '" + server + "' at " + path_quoted(dir));
    if (auto made = files::create_dir(dir); !made) {
        return std::unexpected(std::move(made.error())
                                   .context("Failed to create directory for profile " + named(server, profile) +
                                            " at " + path_quoted(dir)));
    }
    // The serialized text is passed as a Result, along with one message for a serialization
    // failure and one for a write failure.
    if (auto written = store_support::write_config_file(
            dir / "profile.json", to_pretty_json(config),
            "Failed to serialize config for profile " + named(server, profile),
            "Failed to write profile.json for profile " + named(server, profile) + " at ");
        !written)
        return std::unexpected(std::move(written.error()));
    return Profile{profile, dir, config};
}

// Replaces the whole configuration rather than merging. The old profile.json is not read, so a
// file that no longer parses can be replaced this way, and the new text holds only the fields of
// `config`, without any extra keys the old file had.
Result<Profile> update_profile(const std::string& server, const std::string& profile, const ProfileConfig& config) {
    if (auto ok = check_names(server, profile); !ok) return std::unexpected(std::move(ok.error()));
    if (auto valid = validate(config); !valid)
        return std::unexpected(store_support::invalid_config(
            valid.error(), "Invalid new configuration provided for profile " + named(server, profile)));
    auto dir = existing_profile_dir(server, profile, " for update", "Looked for directory: ");
    if (!dir) return std::unexpected(std::move(dir.error()));
    if (auto written = store_support::write_config_file(
            *dir / "profile.json", to_pretty_json(config),
            "Failed to serialize updated config for profile " + named(server, profile),
            "Failed to write updated profile.json for profile " + named(server, profile) + " at ");
        !written)
        return std::unexpected(std::move(written.error()));
    return Profile{profile, std::move(*dir), config};
}

Result<std::pair<std::string, std::string>> delete_profile(const std::string& server, const std::string& profile) {
    // This check guards the recursive removal below. An empty profile name would make `dir` the
    // profiles folder itself, and ".." would make it the server's folder.
    if (auto ok = check_names(server, profile); !ok) return std::unexpected(std::move(ok.error()));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path dir = *home / server / "profiles" / profile;
    files::PathKind kind = files::path_kind(dir);
    if (!kind.exists) {
        console::info("Profile '" + profile + "' not found in server '" + server + "' for deletion.");
        // Same result as a real deletion, so deleting twice succeeds both times and the returned
        // pair does not tell the two cases apart.
        return std::pair{server, profile};
    }
    if (!kind.is_dir) {
        return make_error("Cannot delete profile " + named(server, profile) +
                          ": Path exists but is not a directory: " + path_quoted(dir));
    }
    std::error_code ec;
    // The error_code overload reports file system failures through `ec` instead of throwing.
    // Removal is not atomic: on failure part of the content may already be gone.
    fs::remove_all(dir, ec);
    if (ec) {
        return std::unexpected(Error::from_error_code(ec).context("Failed to delete directory for profile " +
                                                                  named(server, profile) + " at " + path_quoted(dir)));
    }
    return std::pair{server, profile};
}

}  // namespace tavrin_core::models::profile
