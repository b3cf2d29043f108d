/*
 * Checks that saving the files of several kinds together replaces all of them or none. Each case
 * writes old files, plans new texts with fingerprints of what is on disk, lets something
 * interfere, and then saves. Afterwards the files, the folders and the reported error are compared
 * with what the case expects. The order matters: a fingerprint taken after the interference would
 * hide the change it is meant to reveal.
 */
#include "core/src/models/definitions_save.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>

#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "test_support/src/temp_home.h"

namespace fs = std::filesystem;
namespace definitions_file = tavrin_core::models::definitions_file;
using definitions_file::Fingerprint;
using tavrin_core::models::definitions_save::PlannedFile;
using tavrin_core::models::definitions_save::save_all_or_none;
using tavrin_test::read_file;
using tavrin_test::write_file;

namespace {

// The cases pick files by index, 1 for hotkeys and 2 for triggers, and the planned files follow
// the same order. Triggers come last, so a refusal there also shows that the files ahead of them
// were left alone.
const definitions_file::Kind kKinds[] = {
    tavrin_core::models::aliases::aliases_format().kind,
    tavrin_core::models::hotkeys::hotkeys_format().kind,
    tavrin_core::models::triggers::triggers_format().kind,
};

class DefinitionsSave : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(tavrin_core::models::server::create_server("srv", {"h", 1}));
        for (const auto& kind : kKinds) write_file(file(kind), old_text(kind));
    }
    fs::path file(const definitions_file::Kind& kind) const { return *definitions_file::file_path(kind, "srv"); }
    // These texts are not JSON, which is enough because the save compares and writes text without
    // parsing it.
    static std::string old_text(const definitions_file::Kind& kind) { return "old " + std::string(kind.folder); }
    static std::string new_text(const definitions_file::Kind& kind) { return "new " + std::string(kind.folder); }

    // Every kind's new file, with the fingerprints of the files as they are now.
    std::vector<PlannedFile> plan() {
        std::vector<PlannedFile> planned;
        for (const auto& kind : kKinds)
            planned.push_back({kind, {file(kind), new_text(kind)}, Fingerprint::of(read_file(file(kind)))});
        return planned;
    }

    tavrin_test::TempHome home_;
};

}  // namespace

TEST_F(DefinitionsSave, EveryFileIsReplacedOrNone) {
    struct Case {
        const char* what;
        // Runs once the plan is made.
        std::function<void()> meanwhile;
        std::string failure;  // empty: the save succeeds
    };
    const fs::path triggers = file(kKinds[2]);
    const Case cases[] = {
        {"nothing in the way", [] {}, ""},
        {"a file changed on disk since it was read", [this] { write_file(file(kKinds[1]), "by hand"); },
         "hotkeys.json for server 'srv' was changed outside this editor window after it was read, so nothing was "
         "saved"},
        {"a read-only file", [this] { ::chmod(file(kKinds[2]).c_str(), 0444); },
         "Failed to save triggers: Failed to write triggers.json for server 'srv' at " +
             tavrin_core::path_plain(triggers) + ": the file is read-only"},
        {"a file that cannot be read to check it",
         [this] {
             // The file has to go first, as a folder can't be created over it. Reading a folder
             // then fails with EISDIR, which gives the cause in the message.
             fs::remove(file(kKinds[2]));
             fs::create_directories(file(kKinds[2]) / "inside");
         },
         "Failed to save triggers: could not read triggers.json to check it: " +
             tavrin_core::Error::from_errno(EISDIR).one_line()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The cases share one fixture, so each starts from fresh files. remove_all also clears a
        // folder with contents that a case put in a file's place.
        for (const auto& kind : kKinds) {
            fs::remove_all(file(kind));
            write_file(file(kind), old_text(kind));
        }
        std::vector<PlannedFile> planned = plan();
        c.meanwhile();
        std::vector<std::string> before;
        // Taken after the interference, since a change made by hand must survive a refused save:
        // for hotkeys this holds "by hand", not the old text. A folder gets an empty entry, which
        // the comparison below skips.
        for (const auto& kind : kKinds) before.push_back(fs::is_regular_file(file(kind)) ? read_file(file(kind)) : "");

        auto saved = save_all_or_none("srv", planned);
        for (size_t i = 0; i < std::size(kKinds); ++i) {
            const auto& kind = kKinds[i];
            // No temporary file is left either way.
            EXPECT_EQ(std::distance(fs::directory_iterator(file(kind).parent_path()), fs::directory_iterator()), 1)
                << kind.folder;
            if (c.failure.empty()) {
                EXPECT_EQ(read_file(file(kind)), new_text(kind));
                // The next save checks against what this one wrote.
                EXPECT_EQ(planned[i].written(), Fingerprint::of(read_file(file(kind))));
            } else {
                if (fs::is_regular_file(file(kind))) {
                    EXPECT_EQ(read_file(file(kind)), before[i]) << kind.folder;
                }
            }
        }
        if (c.failure.empty()) {
            EXPECT_TRUE(saved);
        } else {
            ASSERT_FALSE(saved);
            EXPECT_EQ(saved.error().message, c.failure);
            EXPECT_FALSE(saved.error().files_changed);
            // Only the case of a file edited in the meantime sets this flag, so the expected value
            // is derived from its message.
            EXPECT_EQ(saved.error().changed_outside, c.failure.find("changed outside") != std::string::npos);
        }
        ::chmod(triggers.c_str(), 0644);
    }
}
