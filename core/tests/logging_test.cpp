/*
 * Checks the log file's line formats and the level taken from TAVRIN_LOG by doing a real start-up
 * in a death-test child and reading the result in the parent. The child answers through its exit
 * code and standard error, and the records come back through the file. So each test makes its
 * TempHome before EXPECT_EXIT and reads the file after it.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <spdlog/sinks/null_sink.h>

#include "build_info.h"
#include "core/src/logging.h"
#include "platform/logging/src/logging.h"
#include "test_support/src/temp_home.h"

using tavrin_test::TempHome;

namespace {

constexpr const char* kBuiltOn = "2026-01-02 03:04:05";

// init_logging can run once per process: each case runs it in a forked child,
// which logs one record per level and exits.
void log_in_child(const char* tavrin_log) {
    // Null stands for an absent variable, a different case from the empty text. Unsetting keeps a
    // value from the caller's own environment out of the child.
    if (tavrin_log)
        setenv("TAVRIN_LOG", tavrin_log, 1);
    else
        unsetenv("TAVRIN_LOG");
    tavrin_core::init_logging(kBuiltOn);
    TLOG_ERROR("tavrin_core::test", "an error {}", 1);
    TLOG_WARN("tavrin_core::test", "a warning");
    TLOG_INFO("tavrin_core::test", "some info");
    TLOG_DEBUG("tavrin_core::session::connection", "a debug record");
    TLOG_TRACE("tavrin_core::test", "a trace record");
    // init_logging has to leave a given value as it was and set an absent one to "debug". A
    // mismatch exits with 3, which ExitedWithCode(0) reports as a failure.
    const char* now = std::getenv("TAVRIN_LOG");
    std::exit(now && std::string(now) == (tavrin_log ? tavrin_log : "debug") ? 0 : 3);
}

std::vector<std::string> log_lines(const TempHome& home) {
    std::string text = tavrin_test::read_file(home.data_folder() / "tavrin.log");
    std::vector<std::string> lines;
    size_t start = 0;
    // A last piece without a line feed is not added to lines. For "a\nb" the loop stops with start
    // 2 while the size is 3, so the check below fails.
    for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
        lines.push_back(text.substr(start, nl - start));
    EXPECT_EQ(start, text.size()) << "every line ends in a line feed";
    return lines;
}

const std::string kTime = R"([0-2][0-9]:[0-5][0-9]:[0-5][0-9] )";

}  // namespace

TEST(LoggingDeathTest, LineShapesPerLevel) {
    TempHome home;
    EXPECT_EXIT(log_in_child("trace"), testing::ExitedWithCode(0), "");
    auto lines = log_lines(home);
    // The start-up record written by init_logging comes first, then the five records of
    // log_in_child.
    ASSERT_EQ(lines.size(), 6u);
    const std::string startup = std::string("tavrin started; version ") + tavrin_build::kTarget + " (" +
                                tavrin_build::kVersion + ", built on " + kBuiltOn + ")";
    // The time and its space take nine characters, so the rest begins at the bracket of the level.
    EXPECT_EQ(lines[0].substr(9), "[INFO] " + startup);
    EXPECT_TRUE(std::regex_match(lines[0], std::regex(kTime + R"(\[INFO\] .*)"))) << lines[0];
    EXPECT_TRUE(std::regex_match(lines[1], std::regex(kTime + R"(\[ERROR\] an error 1)"))) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex(kTime + R"(\[WARN\] a warning)"))) << lines[2];
    EXPECT_TRUE(std::regex_match(lines[3], std::regex(kTime + R"(\[INFO\] some info)"))) << lines[3];
    // The lines above carry just level and message; DEBUG adds a number in parentheses and the
    // target, and TRACE adds the source file and line as well.
    EXPECT_TRUE(std::regex_match(
        lines[4], std::regex(kTime + R"(\[DEBUG\] \([0-9]+\) tavrin_core::session::connection: a debug record)")))
        << lines[4];
    EXPECT_TRUE(std::regex_match(
        lines[5],
        std::regex(
            kTime +
            R"(\[TRACE\] \([0-9]+\) tavrin_core::test: \[core/tests/logging_test\.cpp:[0-9]+\] a trace record)")))
        << lines[5];
}

TEST(LoggingDeathTest, LevelFromEnvironment) {
    struct Case {
        const char* value;
        std::vector<std::string> levels;  // of the lines written, in order
    };
    // Level names are taken in upper or lower case, while "off", the empty text and "warning" act
    // like an unset variable and log down to DEBUG. The start-up record is at INFO, so the WARN
    // and error cases lack it.
    const Case cases[] = {
        {nullptr, {"INFO", "ERROR", "WARN", "INFO", "DEBUG"}},
        {"INFO", {"INFO", "ERROR", "WARN", "INFO"}},
        {"WARN", {"ERROR", "WARN"}},
        {"error", {"ERROR"}},
        {"off", {"INFO", "ERROR", "WARN", "INFO", "DEBUG"}},
        {"", {"INFO", "ERROR", "WARN", "INFO", "DEBUG"}},
        {"warning", {"INFO", "ERROR", "WARN", "INFO", "DEBUG"}},
    };
    for (const Case& c : cases) {
        TempHome home;
        // A log from an earlier run is truncated.
        tavrin_test::write_file(home.data_folder() / "tavrin.log", "old run\n");
        EXPECT_EXIT(log_in_child(c.value), testing::ExitedWithCode(0), "") << (c.value ? c.value : "<unset>");
        std::vector<std::string> levels;
        // In "12:34:56 [WARN] a warning" the level starts at 10 and the closing bracket is at 14,
        // which gives four characters.
        for (const std::string& line : log_lines(home)) levels.push_back(line.substr(10, line.find(']') - 10));
        EXPECT_EQ(levels, c.levels) << (c.value ? c.value : "<unset>");
    }
}

TEST(LoggingDeathTest, FailuresGoToStandardErrorAndStartUpGoesOn) {
    TempHome home;
    // A plain file holds the place of the data folder. The anchored pattern allows no other text
    // on standard error, and exit code 0 shows that the records after the failure did no harm.
    tavrin_test::write_file(home.home() / "Documents" / "tavrin", "a file in the way");
    EXPECT_EXIT(log_in_child("debug"), testing::ExitedWithCode(0),
                "^Failed to initialize logging: Failed to get tavrin home directory for logging\n$");

    TempHome second;
    // The sink is installed inside the child, so the parent's logging stays untouched.
    auto already = [] {
        platform::logging::install_sink(std::make_shared<spdlog::sinks::null_sink_mt>());
        log_in_child("info");
    };
    EXPECT_EXIT(already(), testing::ExitedWithCode(0),
                "^Failed to initialize logging: Failed to initialize file logger\n$");
}
