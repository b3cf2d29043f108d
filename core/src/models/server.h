#pragma once
// Game servers: a folder in the data folder named by the server, holding
// server.json (host and port) and a fixed set of subfolders; and the store
// operations that list, create, update and delete them.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/error.h"
#include "platform/validation/src/validation.h"

namespace tavrin_core::models::server {

// The content of server.json.
struct ServerConfig {
    std::string host;
    uint16_t port = 0;

    bool operator==(const ServerConfig&) const = default;
};

struct Server {
    std::string name;            // the folder's name
    std::filesystem::path path;  // the server folder
    ServerConfig config;
};

// host: at least one character; port: 1 to 65535. Every failing field is reported.
std::expected<void, platform::validation::ValidationErrors> validate(const ServerConfig& config);

// The pretty JSON form of server.json: two-space indent, fields in declaration
// order, no line feed at the end. Fails only on a host that is not UTF-8.
Result<std::string> to_pretty_json(const ServerConfig& config);

// Reads, parses and validates a server.json.
Result<ServerConfig> load_server_config(const std::filesystem::path& path);

// Creates the subfolders profiles, aliases, hotkeys, triggers, modules, maps and
// logs (in that order) in a server folder; existing ones are kept. Stops at the
// first that cannot be made.
Result<void> ensure_server_subdirs(const std::filesystem::path& server_dir);

// The subfolder of the session logs. The session makes it as it opens a log,
// and says so itself when it cannot.
inline constexpr std::string_view kLogsSubdir = "logs";

// "Failed to create subdirectory '<name>' in <server folder>" over `cause`.
Error subdir_failure(std::string_view name, const std::filesystem::path& server_dir, Error cause);

// A subfolder that could not be made, and why.
struct UnmadeSubdir {
    std::string_view name;
    Error error;
};

// Loads a server by name, re-creating any missing subfolder; fails when one
// cannot be made.
Result<Server> load_server(const std::string& name);

// As load_server, but a subfolder that cannot be made (a file in its place, say)
// does not fail the load, for a session that can go on without it: every
// subfolder is tried, and each that could not be made is added to `unmade`.
Result<Server> load_server(const std::string& name, std::vector<UnmadeSubdir>& unmade);

// Every folder of the data folder with a readable, valid server.json, in listing
// order; other folders are skipped with a warning on standard error.
Result<std::vector<Server>> load_servers();

// Creates the folder, its subfolders and server.json of a new server.
Result<Server> create_server(const std::string& name, const ServerConfig& config);

// Replaces server.json of an existing server.
Result<Server> update_server(const std::string& name, const ServerConfig& config);

// Removes a server's folder with everything in it. A server that is not there
// is reported on standard output and is no error. Gives back the name.
Result<std::string> delete_server(const std::string& name);

}  // namespace tavrin_core::models::server
