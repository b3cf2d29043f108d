/*
 * Checks that the data folder is found through HOME and created when absent, or that the failure
 * says why.
 */
#include <gtest/gtest.h>

#include "core/src/home.h"
#include "test_support/src/temp_home.h"

using tavrin_test::TempHome;

TEST(Home, CreatesDocumentsTavrinAndIgnoresTrailingSlash) {
    TempHome home;
    auto path = tavrin_core::get_tavrin_home();
    ASSERT_TRUE(path) << path.error().detailed();
    EXPECT_EQ(*path, home.data_folder());
    EXPECT_TRUE(std::filesystem::is_directory(home.data_folder()));

    setenv("HOME", (home.home().string() + "/").c_str(), 1);
    auto again = tavrin_core::get_tavrin_home();
    ASSERT_TRUE(again);
    // Compared as native strings because path equality ignores repeated slashes, so a doubled
    // slash left by the trailing one would go unnoticed.
    EXPECT_EQ(again->native(), home.data_folder().native());
}

TEST(Home, FileInTheWayFailsWithCreationContext) {
    TempHome home;
    tavrin_test::write_file(home.home() / "Documents" / "tavrin", "not a folder");
    auto path = tavrin_core::get_tavrin_home();
    ASSERT_FALSE(path);
    EXPECT_EQ(path.error().message(), "Failed to create tavrin directory at " + home.data_folder().string());
    EXPECT_EQ(path.error().causes(), std::vector<std::string>{"File exists (os error 17)"});
}
