/*
 * Keeps each server as a folder directly under the home folder, holding a server.json and a fixed
 * set of subfolders. Names are checked before they become paths, and configurations are validated
 * both after reading and before writing. Loading one server by name also makes its absent
 * subfolders, while listing all servers only reads. Subfolder failures either stop the work or are
 * collected for the caller, depending on which load_server overload is used. Creation makes the
 * folder, then the subfolders, then server.json.
 */
#include "core/src/models/server.h"

#include <system_error>

#include "core/src/files.h"
#include "core/src/home.h"
#include "core/src/models/console.h"
#include "core/src/models/json.h"
#include "core/src/models/names.h"
#include "core/src/models/store_support.h"

namespace tavrin_core::models::server {

namespace fs = std::filesystem;
using platform::validation::Length;
using platform::validation::Range;
using platform::validation::Validator;

namespace {

// Made in this order on creation and on each load by name. "profiles" has to be here because
// profile::create_profile refuses to work without that folder.
constexpr std::string_view kSubdirs[] = {"profiles", "aliases", "hotkeys", "triggers", "modules", "maps", kLogsSubdir};

// Checks only that both fields are present and of the right type. An empty host or port 0 passes
// here and is refused later by validate. When both reads fail, the error about "host" is returned.
Result<ServerConfig> parse_server_config(std::string_view text) {
    auto root = json::parse(text);
    if (!root) return std::unexpected(std::move(root.error()));
    auto record = json::Record::open(*root, "struct ServerConfig");
    if (!record) return std::unexpected(std::move(record.error()));
    ServerConfig config;
    if (auto ok = json::first_error({record->required("host", config.host), record->required("port", config.port)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    return config;
}

}  // namespace

std::expected<void, platform::validation::ValidationErrors> validate(const ServerConfig& config) {
    // Built once, on the first call, and reused afterwards; C++ makes this initialization safe
    // when several threads arrive together. The rules must therefore not depend on `config`.
    static const Validator<ServerConfig> validator =
        Validator<ServerConfig>()
            .field("host", &ServerConfig::host, Length{.min = 1, .message = "Host cannot be empty"})
            .field("port", &ServerConfig::port,
                   Range{.min = 1, .max = 65535, .message = "Port must be between 1 and 65535"});
    return validator.validate(config);
}

// Members are written in the order given here, host before port. Fails when the host is not UTF-8.
Result<std::string> to_pretty_json(const ServerConfig& config) {
    return json::pretty(nlohmann::ordered_json{{"host", config.host}, {"port", config.port}});
}

// The one path by which server.json is read, both for a single server and for the listing, so both
// apply the same rules. A file that parses but breaks a rule, such as port 0, is an error and
// gives no config.
Result<ServerConfig> load_server_config(const fs::path& path) {
    auto text = files::read_text(path);
    if (!text)
        return std::unexpected(
            std::move(text.error()).context("Failed to read server config file: " + path_quoted(path)));
    auto config = parse_server_config(*text);
    if (!config)
        return std::unexpected(
            std::move(config.error()).context("Failed to parse server config file: " + path_quoted(path)));
    if (auto valid = validate(*config); !valid)
        return std::unexpected(
            store_support::invalid_config(valid.error(), "Server config validation failed: " + path_quoted(path)));
    return config;
}

// Takes `cause` by value so that it can be moved into the result, with the subfolder and server
// folder added as context.
Error subdir_failure(std::string_view name, const fs::path& server_dir, Error cause) {
    return std::move(cause).context("Failed to create subdirectory '" + std::string(name) + "' in " +
                                    path_quoted(server_dir));
}

namespace {

// Makes the subfolders in order. Without `unmade` the first failure ends it;
// with it every one is tried and the failures are collected there.
Result<void> make_subdirs(const fs::path& server_dir, std::vector<UnmadeSubdir>* unmade) {
    for (std::string_view name : kSubdirs) {
        // Has to succeed for a folder that is already there, since this runs again on each load by
        // name.
        auto made = files::create_dir_all(server_dir / name);
        if (made) continue;
        Error error = subdir_failure(name, server_dir, std::move(made.error()));
        // Suppose only "aliases" cannot be made. Without a list, "profiles" exists, the error is
        // returned and "hotkeys" and later ones are not tried. With a list, all the others are
        // still made and the list gains one entry.
        if (!unmade) return std::unexpected(std::move(error));
        unmade->push_back({name, std::move(error)});
    }
    // With a list this is reached even after failures, so success alone does not mean that the
    // subfolders exist; the caller has to look at the list.
    return {};
}

// Loads the server, making its subfolders as make_subdirs does.
Result<Server> load_server_making(const std::string& name, std::vector<UnmadeSubdir>* unmade) {
    // Comes before the path is built, because subfolders are created below it: a name such as ".."
    // would put them outside the home folder.
    if (auto ok = names::check_folder_name("server", name); !ok) return std::unexpected(std::move(ok.error()));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path dir = *home / name;
    files::PathKind kind = files::path_kind(dir);
    if (!kind.exists)
        return std::unexpected(
            Error("Server '" + name + "' not found").context("Looked in directory: " + path_quoted(dir)));
    if (!kind.is_dir)
        return make_error("Path for server '" + name + "' exists but is not a directory: " + path_quoted(dir));
    // Runs before server.json is read, so the subfolders are made even when the configuration then
    // fails to load. The existence tests above must come first, or a mistyped name would create a
    // new folder tree.
    if (auto made = make_subdirs(dir, unmade); !made)
        return std::unexpected(
            std::move(made.error()).context("Failed to ensure subdirectories for server '" + name + "'"));
    auto config = load_server_config(dir / "server.json");
    if (!config)
        return std::unexpected(std::move(config.error()).context("Failed to load config for server '" + name + "'"));
    return Server{name, dir, std::move(*config)};
}

}  // namespace

Result<void> ensure_server_subdirs(const fs::path& server_dir) {
    return make_subdirs(server_dir, nullptr);
}

// Strict form: a subfolder that cannot be made fails the load.
Result<Server> load_server(const std::string& name) {
    return load_server_making(name, nullptr);
}

// Lenient form: the server loads even if subfolders could not be made. Failures are appended to
// `unmade`, which is not cleared first, and may be there even when the load then fails on
// server.json.
Result<Server> load_server(const std::string& name, std::vector<UnmadeSubdir>& unmade) {
    return load_server_making(name, &unmade);
}

Result<std::vector<Server>> load_servers() {
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    auto entries = files::list_dir(
        *home, [](const Error& error) { console::warning("Failed to read directory entry: " + error.message()); });
    if (!entries) {
        Error error = Error::from_errno(entries.error());
        // A missing home folder counts as having no servers, with a warning; other errors fail the
        // call. The Error is built before this test because both branches use it.
        if (entries.error() == ENOENT) {
            console::warning("Tavrin home directory not found or accessible during scan: " + error.message());
            return std::vector<Server>{};
        }
        return std::unexpected(
            std::move(error).context("Failed to read tavrin directory entries at " + path_plain(*home)));
    }
    std::vector<Server> servers;
    for (const std::string& entry : *entries) {
        fs::path dir = *home / entry;
        // Plain files beside the server folders are passed over without a warning.
        if (!files::path_kind(dir).is_dir) continue;
        if (!is_valid_utf8(entry)) {
            console::warning("Skipping directory with non-UTF8 name: " + path_quoted(dir));
            continue;
        }
        // Calls load_server_config directly rather than load_server, so listing creates no
        // subfolders. Any folder without a valid server.json, even one that was never a server, is
        // reported and skipped.
        auto config = load_server_config(dir / "server.json");
        if (!config) {
            console::skipped("Skipping server '" + entry + "'. Failed to load config: ", config.error());
            continue;
        }
        servers.push_back(Server{entry, dir, std::move(*config)});
    }
    return servers;
}

Result<Server> create_server(const std::string& name, const ServerConfig& config) {
    // Stricter than check_folder_name, which the other operations use: "my server" is refused here
    // for its space, but an existing folder of that name can be loaded, updated or deleted.
    if (!names::is_valid_name(name))
        return make_error("Invalid server name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.");
    if (auto valid = validate(config); !valid)
        return std::unexpected(
            store_support::invalid_config(valid.error(), "Invalid configuration for server '" + name + "'"));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path dir = *home / name;
    // Any kind of entry at this path counts, so a plain file with the name also blocks creation.
    // Name, configuration and this test all come before the first change on disk.
    if (files::path_kind(dir).exists) return make_error("Server '" + name + "' already exists at " + path_quoted(dir));
    if (auto made = files::create_dir(dir); !made) {
        return std::unexpected(
            std::move(made.error())
                .context("Failed to create main directory for server '" + name + "' at " + path_quoted(dir)));
    }
    // The strict form: the first subfolder that fails ends the creation before server.json is
    // written.
    if (auto made = ensure_server_subdirs(dir); !made) return std::unexpected(std::move(made.error()));
    if (auto written = store_support::write_config_file(dir / "server.json", to_pretty_json(config),
                                                        "Failed to serialize config for server '" + name + "'",
                                                        "Failed to write server.json for server '" + name + "' at ");
        !written)
        return std::unexpected(std::move(written.error()));
    return Server{name, dir, config};
}

// Rewrites server.json from `config` alone. The old file is not read, so a damaged one can be
// replaced, and keys outside ServerConfig are not carried over. Subfolders are left as they are.
Result<Server> update_server(const std::string& name, const ServerConfig& config) {
    if (auto ok = names::check_folder_name("server", name); !ok) return std::unexpected(std::move(ok.error()));
    if (auto valid = validate(config); !valid)
        return std::unexpected(store_support::invalid_config(
            valid.error(), "Invalid new configuration provided for server '" + name + "'"));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path dir = *home / name;
    files::PathKind kind = files::path_kind(dir);
    if (!kind.exists) {
        return std::unexpected(
            Error("Server '" + name + "' not found for update").context("Looked for directory: " + path_quoted(dir)));
    }
    if (!kind.is_dir)
        return make_error("Path for server '" + name + "' exists but is not a directory: " + path_quoted(dir));
    if (auto written = store_support::write_config_file(
            dir / "server.json", to_pretty_json(config), "Failed to serialize updated config for server '" + name + "'",
            "Failed to write updated server.json for server '" + name + "' at ");
        !written)
        return std::unexpected(std::move(written.error()));
    return Server{name, dir, config};
}

Result<std::string> delete_server(const std::string& name) {
    // Guards the recursive removal below: an empty name would make `dir` the home folder with
    // every server in it, and ".." the folder above it.
    if (auto ok = names::check_folder_name("server", name); !ok) return std::unexpected(std::move(ok.error()));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path dir = *home / name;
    files::PathKind kind = files::path_kind(dir);
    if (!kind.exists) {
        console::info("Server '" + name + "' not found for deletion.");
        // A server that is already gone counts as deleted, so the caller gets the same value as
        // after a real removal.
        return name;
    }
    if (!kind.is_dir) {
        return make_error("Cannot delete server '" + name +
                          "': Path exists but is not a directory: " + path_quoted(dir));
    }
    std::error_code ec;
    // Failures arrive in `ec` rather than as an exception. Some of the content may already have
    // been removed by then.
    fs::remove_all(dir, ec);
    if (ec) {
        return std::unexpected(Error::from_error_code(ec).context("Failed to delete directory for server '" + name +
                                                                  "' at " + path_quoted(dir)));
    }
    return name;
}

}  // namespace tavrin_core::models::server
