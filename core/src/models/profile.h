#pragma once
// Character profiles: a folder in a server's profiles folder named by the profile,
// holding profile.json; and the store operations on them.

#include <expected>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "core/src/error.h"
#include "platform/validation/src/validation.h"

namespace tavrin_core::models::profile {

// The content of profile.json.
struct ProfileConfig {
    std::string caption;
    std::string send_on_connect;  // sent once the connection is up; may be empty

    bool operator==(const ProfileConfig&) const = default;
};

struct Profile {
    std::string name;            // the folder's name
    std::filesystem::path path;  // the profile folder
    ProfileConfig config;
};

// A profile has no rules: this always succeeds.
std::expected<void, platform::validation::ValidationErrors> validate(const ProfileConfig& config);

// The pretty JSON form of profile.json.
Result<std::string> to_pretty_json(const ProfileConfig& config);

// Reads and parses a profile.json.
Result<ProfileConfig> load_profile_config(const std::filesystem::path& path);

// Loads <server>/profiles/<profile>/profile.json (the server folder is not examined).
Result<Profile> load_profile(const std::string& server, const std::string& profile);

// Every folder of the server's profiles folder with a readable profile.json, in
// listing order; others are skipped with a warning on standard error. A missing
// profiles folder gives an empty list.
Result<std::vector<Profile>> load_profiles(const std::string& server);

Result<Profile> create_profile(const std::string& server, const std::string& profile, const ProfileConfig& config);

Result<Profile> update_profile(const std::string& server, const std::string& profile, const ProfileConfig& config);

// Removes a profile's folder with everything in it; a missing profile is reported
// on standard output and is no error. Gives back (server, profile).
Result<std::pair<std::string, std::string>> delete_profile(const std::string& server, const std::string& profile);

}  // namespace tavrin_core::models::profile
