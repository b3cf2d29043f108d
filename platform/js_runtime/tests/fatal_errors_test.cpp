// An error the engine cannot recover from still ends the process, but the log
// names its cause first.

#include <gtest/gtest.h>

#include <spdlog/sinks/stdout_sinks.h>

#include "platform/js_runtime/tests/runtime_fixture.h"
#include "platform/logging/src/logging.h"

using js_runtime_test::eval;
using js_runtime_test::make_runtime;

namespace {

// In the dying child: the facade's records go to standard error, marked with their target.
void log_to_stderr() {
    auto sink = std::make_shared<spdlog::sinks::stderr_sink_mt>();
    sink->set_pattern("[%n] %v");
    platform::logging::install_sink(sink);
    platform::logging::set_max_level(platform::logging::Level::Error);
}

TEST(FatalErrors, AnArrayPastTheEnginesLargestSizeIsLoggedBeforeTheProcessEnds) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process: the engine's threads do not survive a fork
    EXPECT_DEATH(
        {
            log_to_stderr();
            auto rt = make_runtime();
            eval(*rt, "'x'.repeat(1 << 27).split('')");
        },
        "\\[js_runtime::fatal\\] The script engine failed fatally \\(Fatal JavaScript invalid size error 134217728\\) "
        "and the application must end");
}

}  // namespace
