#include "core/src/files.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "test_support/src/temp_home.h"

namespace fs = std::filesystem;
using tavrin_core::files::Replacement;
using tavrin_test::read_file;
using tavrin_test::write_file;

namespace {

std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

TEST(Files, WritesFollowLinksAndLeaveThemLinks) {
    tavrin_test::TempHome home;
    const fs::path dir = home.home() / "data", elsewhere = home.home() / "synced";
    fs::create_directories(dir);
    fs::create_directories(elsewhere / "deeper");
    write_file(elsewhere / "deeper" / "real.json", "old");
    // data/a.json -> ../synced/link.json -> deeper/real.json (relative at each step)
    fs::create_symlink("deeper/real.json", elsewhere / "link.json");
    fs::create_symlink("../synced/link.json", dir / "a.json");
    // A link whose target does not exist yet gets its target created.
    fs::create_symlink(elsewhere / "new.json", dir / "b.json");

    ASSERT_TRUE(tavrin_core::files::write_atomic(dir / "a.json", "new"));
    ASSERT_TRUE(tavrin_core::files::write_atomic(dir / "b.json", "made"));
    EXPECT_TRUE(fs::is_symlink(dir / "a.json"));
    EXPECT_TRUE(fs::is_symlink(elsewhere / "link.json"));
    EXPECT_TRUE(fs::is_symlink(dir / "b.json"));
    EXPECT_EQ(read_file(elsewhere / "deeper" / "real.json"), "new");
    EXPECT_EQ(read_file(elsewhere / "new.json"), "made");
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a.json", "b.json"}));
    EXPECT_EQ(entries(elsewhere / "deeper"), std::vector<std::string>{"real.json"});

    // A loop of links is an error, and nothing is written.
    fs::create_symlink("loop2", dir / "loop1");
    fs::create_symlink("loop1", dir / "loop2");
    auto looped = tavrin_core::files::write_atomic(dir / "loop1", "x");
    ASSERT_FALSE(looped);
    EXPECT_EQ(looped.error().message(), tavrin_core::Error::from_errno(ELOOP).message());
}

TEST(Files, AFailedRenamePutsBackTheFilesAlreadyReplaced) {
    tavrin_test::TempHome home;
    const fs::path dir = home.home() / "data";
    fs::create_directories(dir);
    write_file(dir / "a", "old a");
    fs::create_hard_link(dir / "a", home.home() / "a-second-name");
    // "b" does not exist yet; "c" is a folder, which no file can be renamed over.
    fs::create_directories(dir / "c" / "inside");

    {
        Replacement replacement;
        ASSERT_TRUE(replacement.stage(dir / "a", "new a"));
        ASSERT_TRUE(replacement.stage(dir / "b", "new b"));
        ASSERT_TRUE(replacement.stage(dir / "c", "new c"));
        auto committed = replacement.commit();
        ASSERT_FALSE(committed);
        EXPECT_EQ(committed.error().index, 2u);
        EXPECT_EQ(committed.error().error.message(), tavrin_core::Error::from_errno(EISDIR).message());
        EXPECT_TRUE(committed.error().not_restored.empty());
    }
    // The old file itself is back in place (the same file as its second name),
    // the new one is gone, and no temporary file is left.
    EXPECT_EQ(read_file(dir / "a"), "old a");
    EXPECT_TRUE(fs::equivalent(dir / "a", home.home() / "a-second-name"));
    EXPECT_TRUE(fs::is_directory(dir / "c" / "inside"));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a", "c"}));
}

TEST(Files, ReplacementsTogetherAllTakePlace) {
    tavrin_test::TempHome home;
    const fs::path dir = home.home() / "data";
    fs::create_directories(dir);
    write_file(dir / "a", "old a");
    ::chmod((dir / "a").c_str(), 0640);
    {
        Replacement replacement;
        ASSERT_TRUE(replacement.stage(dir / "a", "new a"));
        ASSERT_TRUE(replacement.stage(dir / "b", "new b"));
        ASSERT_TRUE(replacement.commit());
    }
    EXPECT_EQ(read_file(dir / "a"), "new a");
    EXPECT_EQ(read_file(dir / "b"), "new b");
    EXPECT_EQ(fs::status(dir / "a").permissions() & fs::perms::all, fs::perms(0640));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a", "b"}));  // no second names or temporary files left
}

TEST(Files, AFileWithoutWriteBitsIsNeverReplaced) {
    tavrin_test::TempHome home;
    const fs::path dir = home.home() / "data", elsewhere = home.home() / "kept";
    fs::create_directories(dir);
    fs::create_directories(elsewhere);
    write_file(dir / "a", "old a");
    write_file(dir / "ro", "old ro");
    ::chmod((dir / "ro").c_str(), 0444);
    write_file(elsewhere / "target", "old target");
    ::chmod((elsewhere / "target").c_str(), 0400);
    fs::create_symlink(elsewhere / "target", dir / "link");
    const auto quoted = [](const fs::path& p) { return tavrin_core::path_quoted(p); };

    // Staged together with a writable file, nothing is written.
    {
        Replacement replacement;
        ASSERT_TRUE(replacement.stage(dir / "a", "new a"));
        auto staged = replacement.stage(dir / "ro", "new ro");
        ASSERT_FALSE(staged);
        EXPECT_EQ(staged.error().message(), "the file is read-only");
    }
    // Through a link, the file it points to is the one checked and named.
    auto linked = tavrin_core::files::write_atomic(dir / "link", "new target");
    ASSERT_FALSE(linked);
    EXPECT_EQ(linked.error().message(), "the file it links to, " + quoted(elsewhere / "target") + ", is read-only");

    EXPECT_EQ(read_file(dir / "a"), "old a");
    EXPECT_EQ(read_file(dir / "ro"), "old ro");
    EXPECT_EQ(read_file(elsewhere / "target"), "old target");
    EXPECT_EQ(fs::status(dir / "ro").permissions() & fs::perms::all, fs::perms(0444));
    EXPECT_EQ(entries(dir), (std::vector<std::string>{"a", "link", "ro"}));
    EXPECT_EQ(entries(elsewhere), std::vector<std::string>{"target"});

    // Any one write bit is enough: the player's own mode is what counts.
    ::chmod((dir / "ro").c_str(), 0464);
    ASSERT_TRUE(tavrin_core::files::write_atomic(dir / "ro", "new ro"));
    EXPECT_EQ(read_file(dir / "ro"), "new ro");
}
