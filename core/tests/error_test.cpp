/*
 * Checks the text forms of an error with its chain of causes, and of paths shown in messages.
 */
#include <gtest/gtest.h>

#include "core/src/error.h"

using tavrin_core::Error;

TEST(Error, ChainFormsShowOutermostAndCauses) {
    // Each context wraps the error before it, so the last one added becomes the message. Causes
    // are numbered only when there are several.
    Error e = Error("disk full").context("Failed to write").context("Failed to save aliases");
    EXPECT_EQ(e.message(), "Failed to save aliases");
    EXPECT_EQ(e.detailed(), "Failed to save aliases\n\nCaused by:\n    0: Failed to write\n    1: disk full");
    EXPECT_EQ(Error("one").context("two").detailed(), "two\n\nCaused by:\n    one");
    EXPECT_EQ(Error("alone").detailed(), "alone");
    EXPECT_EQ(e.one_line(), "Failed to save aliases: Failed to write: disk full");
    EXPECT_EQ(e.with_causes_below(), "Failed to save aliases\nFailed to write\ndisk full");
    EXPECT_EQ(Error("alone").one_line(), "alone");
    EXPECT_EQ(Error("alone").with_causes_below(), "alone");
}

TEST(Error, PathForms) {
    // The quoted form escapes the invalid byte; the plain form replaces it with U+FFFD.
    std::filesystem::path p = std::string("/tmp/a\"b\\c\nd\xff");
    EXPECT_EQ(tavrin_core::path_quoted(p), "\"/tmp/a\\\"b\\\\c\\nd\\xff\"");
    EXPECT_EQ(tavrin_core::path_plain(p), "/tmp/a\"b\\c\nd\xEF\xBF\xBD");
    EXPECT_EQ(tavrin_core::path_quoted("/h/Ωmega"), "\"/h/Ωmega\"");
}
