#pragma once
// The application log: tavrin.log in the data folder, one line per record. Code
// logs through the facade in platform/logging/src/logging.h (TLOG_INFO and friends).

#include <memory>
#include <string_view>

#include <spdlog/formatter.h>

namespace tavrin_core {

// Chooses the level from TAVRIN_LOG (set to "debug" in the environment when it is
// unset or not UTF-8), truncates and opens tavrin.log, installs the file logger and
// logs the start-up line with the version and `built_on`, when the program was built.
// Never fails: a failure is printed on standard error and the program runs on
// without a log. Call once, on the main thread, before any other thread starts.
void init_logging(std::string_view built_on);

// The log line: "HH:MM:SS [LEVEL] " (UTC), then for debug and trace records
// "(thread id) target: ", for trace records "[file:line] ", then the message.
class LogLineFormatter final : public spdlog::formatter {
public:
    void format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) override;
    std::unique_ptr<spdlog::formatter> clone() const override;
};

}  // namespace tavrin_core
