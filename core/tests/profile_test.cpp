/*
 * Runs the create, load, update, delete and list functions for profiles against real files in a
 * temporary home. Every test starts from the server "srv" and compares returned values, files on
 * disk and exact error texts. To reach the failure branches, tests write or remove files directly
 * between the calls. Expected messages build their paths with path_quoted, so they hold wherever
 * the temporary home lies.
 */
#include <gtest/gtest.h>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "test_support/src/log_capture.h"
#include "test_support/src/temp_home.h"

namespace fs = std::filesystem;
using namespace tavrin_core::models::profile;
using tavrin_core::path_quoted;
using tavrin_core::models::server::create_server;
using tavrin_core::models::server::ServerConfig;
using tavrin_test::read_file;
using tavrin_test::TempHome;
using tavrin_test::write_file;

namespace {

class ProfileStore : public testing::Test {
protected:
    // home_ is constructed with the fixture, before SetUp runs, so the server is created inside
    // the temporary home. A failed ASSERT here keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(create_server("srv", ServerConfig{"h", 1})); }
    // create_server has to make this folder, because create_profile refuses to work without it.
    fs::path profiles() const { return home_.data_folder() / "srv" / "profiles"; }
    TempHome home_;
};

}  // namespace

TEST_F(ProfileStore, ConfigReadsStrictlyAndWritesPretty) {
    fs::path file = profiles() / "p" / "profile.json";
    // An unknown key is ignored and an empty text is a valid value; a missing key is an error, as
    // the next case shows.
    write_file(file, R"({"caption": "Hero", "send_on_connect": "", "x": null})");
    EXPECT_EQ(load_profile_config(file).value(), (ProfileConfig{"Hero", ""}));

    write_file(file, R"({"caption": "Hero"})");
    auto missing = load_profile_config(file);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().message(), "Failed to parse profile config file: " + path_quoted(file));
    // The text is 19 characters long, and the field is known to be missing at the closing brace,
    // hence column 19.
    EXPECT_EQ(missing.error().causes().at(0), "missing field `send_on_connect` at line 1 column 19");

    // Quotes and line feeds are escaped, the é stays as it is, and no line feed follows the last
    // brace.
    EXPECT_EQ(to_pretty_json(ProfileConfig{"Hé \"x\"", "look\nsay hi"}).value(),
              "{\n  \"caption\": \"Hé \\\"x\\\"\",\n  \"send_on_connect\": \"look\\nsay hi\"\n}");
}

TEST_F(ProfileStore, CreateLoadUpdateDelete) {
    auto created = create_profile("srv", "Hero-1", ProfileConfig{"The hero", "look"});
    ASSERT_TRUE(created) << created.error().detailed();
    // The returned path is the profile's folder, not the profile.json in it.
    EXPECT_EQ(created->path, profiles() / "Hero-1");
    EXPECT_EQ(read_file(profiles() / "Hero-1" / "profile.json"),
              "{\n  \"caption\": \"The hero\",\n  \"send_on_connect\": \"look\"\n}");
    // Letters outside ASCII are accepted in a name. This second profile also has to outlive the
    // deletion of the first one below.
    ASSERT_TRUE(create_profile("srv", "Алиса", ProfileConfig{"", ""}));

    auto loaded = load_profile("srv", "Hero-1");
    ASSERT_TRUE(loaded) << loaded.error().detailed();
    EXPECT_EQ(loaded->name, "Hero-1");
    EXPECT_EQ(loaded->config, (ProfileConfig{"The hero", "look"}));

    auto updated = update_profile("srv", "Hero-1", ProfileConfig{"Renamed", ""});
    ASSERT_TRUE(updated);
    EXPECT_EQ(load_profile("srv", "Hero-1")->config, (ProfileConfig{"Renamed", ""}));

    // The capture spans both deletions: the first prints nothing, and the second finds no folder,
    // prints the notice and still succeeds.
    testing::internal::CaptureStdout();
    auto deleted = delete_profile("srv", "Hero-1");
    ASSERT_TRUE(deleted);
    EXPECT_EQ(*deleted, (std::pair<std::string, std::string>{"srv", "Hero-1"}));
    EXPECT_TRUE(delete_profile("srv", "Hero-1"));
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "Info: Profile 'Hero-1' not found in server 'srv' for deletion.\n");
    // Deleting one profile leaves its neighbour and the server's own file in place.
    EXPECT_TRUE(fs::exists(profiles() / "Алиса" / "profile.json"));
    EXPECT_TRUE(fs::exists(home_.data_folder() / "srv" / "server.json"));
}

TEST_F(ProfileStore, Failures) {
    fs::path dir = profiles() / "p";
    EXPECT_EQ(create_profile("srv", "a b", ProfileConfig{}).error().message(),
              "Invalid profile name: 'a b'. Use only alphanumeric, underscore, or hyphen.");
    ASSERT_TRUE(create_profile("srv", "p", ProfileConfig{}));
    EXPECT_EQ(create_profile("srv", "p", ProfileConfig{}).error().message(),
              "Profile 'p' already exists in server 'srv' at " + path_quoted(dir));
    // Creating in an unknown server names the server's folder, whereas loading from one, below,
    // gives the same kind of error as a missing profile.
    EXPECT_EQ(create_profile("nope", "p", ProfileConfig{}).error().message(),
              "Server directory not found or not a directory: " + path_quoted(home_.data_folder() / "nope"));

    auto absent = load_profile("nope", "p");
    ASSERT_FALSE(absent);
    EXPECT_EQ(absent.error().chain(),
              (std::vector<std::string>{
                  "Looked in directory: " + path_quoted(home_.data_folder() / "nope" / "profiles" / "p"),
                  "Profile 'p' not found in server 'nope'"}));
    // An update does not create a profile that is absent.
    auto gone = update_profile("srv", "q", ProfileConfig{});
    ASSERT_FALSE(gone);
    EXPECT_EQ(gone.error().chain(), (std::vector<std::string>{"Looked for directory: " + path_quoted(profiles() / "q"),
                                                              "Profile 'q' not found in server 'srv' for update"}));

    // A plain file in the place of a profile folder gets its own message from both load and
    // delete, distinct from a profile that is not there.
    write_file(profiles() / "file", "");
    EXPECT_EQ(
        load_profile("srv", "file").error().message(),
        "Path for profile 'file' in server 'srv' exists but is not a directory: " + path_quoted(profiles() / "file"));
    EXPECT_EQ(delete_profile("srv", "file").error().message(),
              "Cannot delete profile 'file' in server 'srv': Path exists but is not a directory: " +
                  path_quoted(profiles() / "file"));

    // The folder of "p" still exists from the creation above, so the error concerns its config and
    // not a missing profile.
    fs::remove(dir / "profile.json");
    EXPECT_EQ(load_profile("srv", "p").error().message(), "Failed to load config for profile 'p' in server 'srv'");

    // This step comes last because it takes away the folder the earlier checks use. Creation then
    // fails instead of making the folder again, while listing gives an empty list, as it does for
    // a server that does not exist.
    fs::remove_all(profiles());
    EXPECT_EQ(create_profile("srv", "p", ProfileConfig{}).error().message(),
              "Profiles directory not found within server 'srv': " + path_quoted(profiles()));
    EXPECT_TRUE(load_profiles("srv").value().empty());
    EXPECT_TRUE(load_profiles("missing-server").value().empty());
}

TEST_F(ProfileStore, LoadProfilesSkipsWithWarnings) {
    ASSERT_TRUE(create_profile("srv", "good", ProfileConfig{"c", "s"}));
    // The cut-off JSON gives one warning, and the plain file notes.txt is passed over without any,
    // as the exact comparison of err shows.
    write_file(profiles() / "bad" / "profile.json", "{");
    write_file(profiles() / "notes.txt", "");
    tavrin_test::LogCapture capture;
    testing::internal::CaptureStderr();
    auto list = load_profiles("srv");
    // Taken before the first ASSERT, since a fatal failure returns at once and would leave
    // standard error captured.
    std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(list);
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ(list->at(0).name, "good");
    EXPECT_EQ(err,
              "Warning: Skipping profile 'bad' in server 'srv'. Failed to load config: Failed to parse profile config "
              "file: " +
                  path_quoted(profiles() / "bad" / "profile.json") + "\n");
    // The application log has the reason too.
    EXPECT_EQ(
        capture.messages("tavrin_core::models"),
        (std::vector<std::string>{
            "Skipping profile 'bad' in server 'srv'. Failed to load config: Failed to parse profile config file: " +
            path_quoted(profiles() / "bad" / "profile.json") +
            ": parse error at line 1, column 2: syntax error while parsing object key - unexpected end of "
            "input; expected string literal"}));
}

TEST_F(ProfileStore, NamesThatLeaveTheirFolderAreRefused) {
    ASSERT_TRUE(create_profile("srv", "p", ProfileConfig{}));
    const std::string rule = ". A name cannot be empty, \".\" or \"..\", or contain \"/\" or NUL.";
    // Joined to srv/profiles, the empty name, "." and "p/.." give that folder itself, while ".."
    // and "../../srv" give the server's folder. A deletion that followed them would remove far
    // more than one profile.
    for (std::string bad : {"", ".", "..", "p/..", "../../srv"}) {
        std::string as_profile = "Invalid profile name: " + path_quoted(bad) + rule;
        std::string as_server = "Invalid server name: " + path_quoted(bad) + rule;
        EXPECT_EQ(delete_profile("srv", bad).error().message(), as_profile);
        EXPECT_EQ(update_profile("srv", bad, ProfileConfig{}).error().message(), as_profile);
        EXPECT_EQ(load_profile("srv", bad).error().message(), as_profile);
        EXPECT_EQ(delete_profile(bad, "p").error().message(), as_server);
        EXPECT_EQ(load_profiles(bad).error().message(), as_server);
        // create_profile is tried here with a bad server name alone; its narrower rule for profile
        // names has another text, checked in Failures.
        EXPECT_EQ(create_profile(bad, "p", ProfileConfig{}).error().message(), as_server);
    }
    // The existing profile has to survive all the refused deletions.
    EXPECT_TRUE(fs::exists(profiles() / "p" / "profile.json"));
}
