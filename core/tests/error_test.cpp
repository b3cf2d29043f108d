#include <gtest/gtest.h>

#include "core/src/error.h"

using tavrin_core::Error;

TEST(Error, ChainFormsShowOutermostAndCauses) {
    Error e = Error("disk full").context("Failed to write").context("Failed to save aliases");
    EXPECT_EQ(e.message(), "Failed to save aliases");
    EXPECT_EQ(e.detailed(), "Failed to save aliases\n\nCaused by:\n    0: Failed to write\n    1: disk full");
    EXPECT_EQ(Error("one").context("two").detailed(), "two\n\nCaused by:\n    one");
    EXPECT_EQ(Error("alone").detailed(), "alone");
}

TEST(Error, PathForms) {
    std::filesystem::path p = std::string("/tmp/a\"b\\c\nd\xff");
    EXPECT_EQ(tavrin_core::path_quoted(p), "\"/tmp/a\\\"b\\\\c\\nd\\xff\"");
    EXPECT_EQ(tavrin_core::path_plain(p), "/tmp/a\"b\\c\nd\xEF\xBF\xBD");
    EXPECT_EQ(tavrin_core::path_quoted("/h/Ωmega"), "\"/h/Ωmega\"");
}
