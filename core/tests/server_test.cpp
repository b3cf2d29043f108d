/*
 * Exercises the server store against real files: most tests create a temporary home, call create,
 * load, update or delete, then look at the disk and at the returned errors. Error texts are
 * compared literally, with chain() listing the outermost message first, so a changed wording or a
 * lost cause fails here. Validation and JSON parsing are tested apart from the folder handling,
 * because a bad file can fail at either stage with a different message. Later tests rely on
 * earlier steps inside the same test, such as a server created before it is updated or deleted.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "core/src/models/server.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"

namespace fs = std::filesystem;
using namespace tavrin_core::models::server;
using tavrin_core::path_quoted;
using tavrin_test::LogCapture;
using tavrin_test::read_file;
using tavrin_test::TempHome;
using tavrin_test::write_file;

namespace {

// The folders a server directory must hold. Comparisons sort this list first, so its order does
// not matter to them.
const std::vector<std::string> kSubdirs = {"profiles", "aliases", "hotkeys", "triggers", "modules", "maps", "logs"};

// Lists one level only. Directory iteration order is unspecified, hence the sort; a missing
// directory makes the iterator throw, which fails the test.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Takes its argument by value, so the constant kSubdirs can be passed and stays unchanged.
std::vector<std::string> sorted(std::vector<std::string> v) {
    std::sort(v.begin(), v.end());
    return v;
}

}  // namespace

TEST(ServerConfig, ValidationCollectsBothFields) {
    // A single space meets the minimum length of 1, since the host is not trimmed, and 65535 is
    // the highest port accepted.
    EXPECT_TRUE(validate(ServerConfig{" ", 65535}));
    auto both = validate(ServerConfig{"", 0});
    ASSERT_FALSE(both);
    // Validation goes on after the first bad field: both problems come back at once, one per line,
    // host before port.
    EXPECT_EQ(both.error().to_string(), "host: Host cannot be empty\nport: Port must be between 1 and 65535");
    const auto& host = both.error().fields().at("host").at(0);
    EXPECT_EQ(host.code, "length");
    // The parameter is compared with a 64-bit integer value, so the type stored in it matters as
    // well as the number.
    EXPECT_EQ(host.params.at("min"), platform::validation::ParamValue(int64_t{1}));
    EXPECT_EQ(both.error().fields().at("port").at(0).code, "range");
}

TEST(ServerConfig, LoadsStrictly) {
    TempHome home;
    fs::path file = home.home() / "server.json";
    // Rewrites the same file for each case, so the path quoted in the expected messages stays
    // constant.
    auto load = [&](const std::string& text) {
        write_file(file, text);
        return load_server_config(file);
    };
    // An unknown key is ignored, even when its value is an array; strictness applies to the known
    // fields.
    EXPECT_EQ(load(R"({"comment": [1], "host": " ", "port": 65535})").value(), (ServerConfig{" ", 65535}));

    const std::string parse_ctx = "Failed to parse server config file: " + path_quoted(file);
    // Each text fails while it is being parsed: ports out of range, fractional or quoted, a
    // duplicated host, a null host and a missing host. None reaches validation, so all share the
    // same outer message.
    for (std::string text :
         {R"({"host": "h", "port": 65536})", R"({"host": "h", "port": -1})", R"({"host": "h", "port": 23.5})",
          R"({"host": "h", "port": "23"})", R"({"host": "h", "host": "g", "port": 1})", R"({"host": null, "port": 1})",
          R"({"port": 1})"}) {
        auto got = load(text);
        ASSERT_FALSE(got) << text;
        EXPECT_EQ(got.error().message(), parse_ctx) << text;
    }
    // Port 0 and an empty host have the right types, so parsing succeeds and validation refuses
    // them. The outer message therefore differs from the parse one, and the field errors follow as
    // its cause.
    auto zero = load(R"({"host": "", "port": 0})");
    ASSERT_FALSE(zero);
    EXPECT_EQ(zero.error().chain(),
              (std::vector<std::string>{"Server config validation failed: " + path_quoted(file),
                                        "host: Host cannot be empty\nport: Port must be between 1 and 65535"}));
}

TEST(ServerConfig, PrettyForm) {
    // The form is two-space indented, host first, with no newline at the end. The tests that read
    // server.json back expect these same bytes.
    EXPECT_EQ(to_pretty_json(ServerConfig{"mud", 4000}).value(), "{\n  \"host\": \"mud\",\n  \"port\": 4000\n}");
}

TEST(LoadServer, RecreatesSubfoldersAndReportsProblems) {
    TempHome home;
    fs::path dir = home.data_folder() / "alpha";
    // Starts with one of the seven subfolders present, so loading has to accept an existing folder
    // and add the others.
    fs::create_directories(dir / "profiles");

    auto missing_config = load_server("alpha");
    ASSERT_FALSE(missing_config);
    EXPECT_EQ(missing_config.error().chain(),
              (std::vector<std::string>{"Failed to load config for server 'alpha'",
                                        "Failed to read server config file: " + path_quoted(dir / "server.json"),
                                        "No such file or directory (os error 2)"}));
    // The load failed, yet all subfolders are there: they are created before the config is read.
    EXPECT_EQ(entries(dir), sorted(kSubdirs));

    write_file(dir / "server.json", R"({"host": "mud.example", "port": 4000})");
    // The folders are empty, so plain remove is enough; the next load has to bring them back.
    fs::remove(dir / "maps");
    fs::remove(dir / "logs");
    auto loaded = load_server("alpha");
    ASSERT_TRUE(loaded) << loaded.error().detailed();
    EXPECT_EQ(loaded->name, "alpha");
    EXPECT_EQ(loaded->path, dir);
    EXPECT_EQ(loaded->config, (ServerConfig{"mud.example", 4000}));
    EXPECT_TRUE(fs::is_directory(dir / "logs"));

    // The directory that was searched is the outer message and the plain "not found" is its cause,
    // so code that shows only message() prints the path.
    auto absent = load_server("nope");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().chain(),
              (std::vector<std::string>{"Looked in directory: " + path_quoted(home.data_folder() / "nope"),
                                        "Server 'nope' not found"}));

    write_file(home.data_folder() / "plain", "x");
    auto plain = load_server("plain");
    ASSERT_FALSE(plain);
    EXPECT_EQ(plain.error().message(),
              "Path for server 'plain' exists but is not a directory: " + path_quoted(home.data_folder() / "plain"));
}

TEST(EnsureServerSubdirs, StopsAtTheFirstFailureInOrder) {
    TempHome home;
    fs::path dir = home.home() / "srv";
    // Blocks the third folder in creation order with a regular file of the same name.
    write_file(dir / "hotkeys", "a file in the way");
    auto made = ensure_server_subdirs(dir);
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error().chain(),
              (std::vector<std::string>{"Failed to create subdirectory 'hotkeys' in " + path_quoted(dir),
                                        "File exists (os error 17)"}));
    // Creation stopped at hotkeys: profiles and aliases were made before it and stay in place,
    // while triggers and the later ones were not attempted. A failure does not roll back.
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"aliases", "hotkeys", "profiles"}));
}

TEST(ServerStore, CreateWritesTheServer) {
    TempHome home;
    // Alphanumeric covers more than ASCII: Greek, Cyrillic and Chinese letters pass, and so do the
    // superscript two and the Roman numeral character.
    for (std::string name : {"Ωmega", "my-server_2", "é", "жж", "中", "x²", "Ⅳ"}) {
        auto created = create_server(name, ServerConfig{"mud.example.org", 4000});
        ASSERT_TRUE(created) << name << ": " << created.error().detailed();
        fs::path dir = home.data_folder() / name;
        EXPECT_EQ(created->name, name);
        EXPECT_EQ(created->path, dir);
        EXPECT_EQ(read_file(dir / "server.json"), "{\n  \"host\": \"mud.example.org\",\n  \"port\": 4000\n}");
        // Exactly the seven folders and the config may exist afterwards, so a leftover temporary
        // file would fail the comparison.
        std::vector<std::string> expected = kSubdirs;
        expected.push_back("server.json");
        EXPECT_EQ(entries(dir), sorted(expected));
    }
    auto again = create_server("Ωmega", ServerConfig{"h", 1});
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error().message(), "Server 'Ωmega' already exists at " + path_quoted(home.data_folder() / "Ωmega"));

    // Any existing entry blocks the name, even an empty regular file, and the message is the same
    // as for an existing server.
    write_file(home.data_folder() / "taken", "");
    auto over_file = create_server("taken", ServerConfig{"h", 1});
    ASSERT_FALSE(over_file);
    EXPECT_EQ(over_file.error().message(),
              "Server 'taken' already exists at " + path_quoted(home.data_folder() / "taken"));
}

TEST(ServerStore, CreateRefusesBadNamesAndConfigurations) {
    TempHome home;
    // The explicit length 3 keeps the NUL inside the string; built from the bare literal it would
    // end after "a" and be a valid name.
    for (std::string name :
         std::vector<std::string>{"", "my server", "a.b", ".", "..", "a/b", "../x", std::string("a\0b", 3), "x!"}) {
        auto created = create_server(name, ServerConfig{"h", 1});
        ASSERT_FALSE(created) << name;
        EXPECT_EQ(created.error().message(),
                  "Invalid server name: '" + name + "'. Use only alphanumeric, underscore, or hyphen.");
    }
    auto invalid = create_server("ok", ServerConfig{"", 4000});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().chain(),
              (std::vector<std::string>{"Invalid configuration for server 'ok'", "host: Host cannot be empty"}));
    // The configuration is checked before anything is written, so a refused create leaves no
    // folder that would block a second attempt.
    EXPECT_FALSE(fs::exists(home.data_folder() / "ok"));
}

TEST(ServerStore, LoadServersSkipsWithWarnings) {
    TempHome home;
    ASSERT_TRUE(create_server("good", ServerConfig{"h", 1}));
    // Sets up one directory without a config, one with an invalid port, one whose name is not
    // UTF-8, and two plain files that are not servers at all.
    fs::create_directories(home.data_folder() / "empty");
    write_file(home.data_folder() / "broken" / "server.json", R"({"host": "h", "port": 0})");
    write_file(home.data_folder() / "settings.json", "{}");
    write_file(home.data_folder() / "tavrin.log", "");
    fs::create_directories(home.data_folder() / std::string("bad\xff"));

    LogCapture capture;
    // Capturing starts after the setup, so the text holds only what load_servers prints.
    testing::internal::CaptureStderr();
    auto servers = load_servers();
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(servers) << servers.error().detailed();
    ASSERT_EQ(servers->size(), 1u);
    EXPECT_EQ(servers->at(0).name, "good");
    EXPECT_EQ(servers->at(0).config, (ServerConfig{"h", 1}));

    for (const std::string& line :
         {"Warning: Skipping server 'empty'. Failed to load config: Failed to read server config file: " +
              path_quoted(home.data_folder() / "empty" / "server.json") + "\n",
          "Warning: Skipping server 'broken'. Failed to load config: Server config validation failed: " +
              path_quoted(home.data_folder() / "broken" / "server.json") + "\n",
          "Warning: Skipping directory with non-UTF8 name: " + path_quoted(home.data_folder() / "bad\xff") + "\n"}) {
        EXPECT_NE(err.find(line), std::string::npos) << line << "\nin:\n" << err;
    }
    // Three newlines mean exactly three warnings: settings.json and tavrin.log are passed over
    // silently.
    EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 3);
    // The application log names the files that did not load, with the reason.
    auto logged = capture.messages("tavrin_core::models");
    // Servers are met in directory order, which is unspecified, so the messages are sorted. Unlike
    // the lines on stderr, they carry the whole error chain joined with ": ".
    std::sort(logged.begin(), logged.end());
    EXPECT_EQ(
        logged,
        (std::vector<std::string>{
            "Skipping server 'broken'. Failed to load config: Server config validation failed: " +
                path_quoted(home.data_folder() / "broken" / "server.json") + ": port: Port must be between 1 and 65535",
            "Skipping server 'empty'. Failed to load config: Failed to read server config file: " +
                path_quoted(home.data_folder() / "empty" / "server.json") + ": No such file or directory (os error 2)",
        }));
    EXPECT_FALSE(fs::exists(home.data_folder() / "empty" / "profiles"));  // listing creates nothing
}

TEST(ServerStore, UpdateAndDelete) {
    TempHome home;
    ASSERT_TRUE(create_server("alpha", ServerConfig{"old", 1}));
    fs::path dir = home.data_folder() / "alpha";

    auto updated = update_server("alpha", ServerConfig{"new", 2});
    ASSERT_TRUE(updated) << updated.error().detailed();
    EXPECT_EQ(updated->config, (ServerConfig{"new", 2}));
    EXPECT_EQ(read_file(dir / "server.json"), "{\n  \"host\": \"new\",\n  \"port\": 2\n}");

    // Port 0 fails validation here just as on create, but under a message of its own for updates.
    auto invalid = update_server("alpha", ServerConfig{"h", 0});
    ASSERT_FALSE(invalid);
    EXPECT_EQ(invalid.error().message(), "Invalid new configuration provided for server 'alpha'");

    // Update does not create: an unknown name is an error and nothing is written for it.
    auto gone = update_server("gone", ServerConfig{"h", 1});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().chain(),
              (std::vector<std::string>{"Looked for directory: " + path_quoted(home.data_folder() / "gone"),
                                        "Server 'gone' not found for update"}));

    // A regular file under the name is refused by update and delete alike, each with its own
    // wording.
    write_file(home.data_folder() / "plain", "x");
    EXPECT_EQ(update_server("plain", ServerConfig{"h", 1}).error().message(),
              "Path for server 'plain' exists but is not a directory: " + path_quoted(home.data_folder() / "plain"));
    EXPECT_EQ(delete_server("plain").error().message(),
              "Cannot delete server 'plain': Path exists but is not a directory: " +
                  path_quoted(home.data_folder() / "plain"));

    // One capture spans both deletes. The first prints nothing; the second finds no folder, prints
    // the info line and still returns the name, so repeating a delete is not an error.
    testing::internal::CaptureStdout();
    EXPECT_EQ(delete_server("alpha").value(), "alpha");
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(delete_server("alpha").value(), "alpha");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Info: Server 'alpha' not found for deletion.\n");
}

TEST(ServerStore, NamesThatLeaveTheDataFolderAreRefused) {
    TempHome home;
    ASSERT_TRUE(create_server("alpha", ServerConfig{"h", 1}));
    // A file outside the data folder, read back at the end to show that no refused call changed
    // it.
    write_file(home.home() / "Documents" / "server.json", R"({"host": "outside", "port": 1})");
    // Joined to the data folder, "", "." and "alpha/.." would all mean the folder itself, so a
    // delete would take every server with it. The name with a NUL would be cut to "al" by the
    // system calls; its length 6 counts the NUL.
    for (std::string name :
         std::vector<std::string>{"", ".", "..", "alpha/..", "../Documents", std::string("al\0pha", 6)}) {
        // This rule is looser than the one for create, which also refuses names such as "a.b", and
        // it quotes the name with path_quoted.
        std::string expected = "Invalid server name: " + path_quoted(name) +
                               ". A name cannot be empty, \".\" or \"..\", or contain \"/\" or NUL.";
        EXPECT_EQ(delete_server(name).error().message(), expected);
        EXPECT_EQ(update_server(name, ServerConfig{"h", 1}).error().message(), expected);
        EXPECT_EQ(load_server(name).error().message(), expected);
    }
    EXPECT_TRUE(fs::exists(home.data_folder() / "alpha" / "server.json"));
    EXPECT_EQ(read_file(home.home() / "Documents" / "server.json"), R"({"host": "outside", "port": 1})");
}

TEST(ServerStore, WritesReplaceTheFileWhole) {
    TempHome home;
    ASSERT_TRUE(create_server("alpha", ServerConfig{"old", 1}));
    fs::path file = home.data_folder() / "alpha" / "server.json";
    ::chmod(file.c_str(), 0640);
    // A second name for the old file: an in-place rewrite would change it too.
    fs::create_hard_link(file, home.home() / "old-link");

    ASSERT_TRUE(update_server("alpha", ServerConfig{"new", 2}));
    // The link still shows the old text, so the update put a new file under the name instead of
    // writing into the old one.
    EXPECT_EQ(read_file(home.home() / "old-link"), "{\n  \"host\": \"old\",\n  \"port\": 1\n}");
    EXPECT_EQ(read_file(file), "{\n  \"host\": \"new\",\n  \"port\": 2\n}");
    // A replacement file starts with permissions of its own, so the 0640 set above survives only
    // because it is carried over.
    EXPECT_EQ(fs::status(file).permissions() & fs::perms::all, fs::perms(0640));

    // A failed write leaves no temporary file behind.
    fs::remove(file);
    // A directory now stands where the config belongs, and a file cannot be renamed over a
    // directory. This makes the last step of the write fail.
    fs::create_directories(file / "blocker");
    auto failed = update_server("alpha", ServerConfig{"x", 3});
    ASSERT_FALSE(failed);
    EXPECT_EQ(
        failed.error().chain(),
        (std::vector<std::string>{"Failed to write updated server.json for server 'alpha' at " + path_quoted(file),
                                  "Is a directory (os error 21)"}));
    std::vector<std::string> expected = kSubdirs;
    expected.push_back("server.json");
    // The server.json in this list is now the blocking directory; any other extra entry would be a
    // leftover temporary file.
    EXPECT_EQ(entries(home.data_folder() / "alpha"), sorted(expected));
}
