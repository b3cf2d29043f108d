/*
 * Sets up the application log and formats its lines. init_logging picks a level from the
 * environment, then opens the log file in the data folder and hands its descriptor to a sink,
 * which is given a formatter and installed in the platform facade. From then on each record passes
 * from the facade to the sink, through LogLineFormatter and straight into write.
 */
#include "core/src/logging.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>

#include <fcntl.h>
#include <unistd.h>

#include <fmt/format.h>
#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

#include "build_info.h"
#include "core/src/error.h"
#include "core/src/home.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core {

namespace {

using platform::logging::Level;

// The default covers critical as well as err, so both read ERROR.
std::string_view level_name(spdlog::level::level_enum level) {
    switch (level) {
        case spdlog::level::trace: return "TRACE";
        case spdlog::level::debug: return "DEBUG";
        case spdlog::level::info: return "INFO";
        case spdlog::level::warn: return "WARN";
        default: return "ERROR";
    }
}

// Writes each formatted record straight to the file, under the sink's lock.
class FileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // Takes ownership of the descriptor, which the destructor closes; the caller must not close
    // it.
    explicit FileSink(int fd) : fd_(fd) {}
    ~FileSink() override { ::close(fd_); }

protected:
    // write may take only part of a line: of 80 bytes with 50 taken, the next turn sends the last
    // 30. base_sink holds its mutex during this call, so lines from different threads do not mix.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        const char* data = line.data();
        size_t left = line.size();
        while (left > 0) {
            ssize_t n = ::write(fd_, data, left);
            if (n < 0) {
                if (errno == EINTR) continue;
                return;  // nowhere left to report a failing log
            }
            data += n;
            left -= static_cast<size_t>(n);
        }
    }
    // Nothing is buffered in the process, so there is nothing to flush.
    void flush_() override {}

private:
    int fd_;
};

// Changes the environment with setenv, which must not run while another thread reads it; this is
// why it belongs before any thread starts.
Level choose_level() {
    const char* value = std::getenv("TAVRIN_LOG");
    if (!value || !is_valid_utf8(value)) {
        ::setenv("TAVRIN_LOG", "debug", 1);
        value = std::getenv("TAVRIN_LOG");
    }
    std::string lower(value);
    // Lowers ASCII letters only, whatever the locale, so "WARN" and "Warn" both match "warn".
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (lower == "error") return Level::Error;
    if (lower == "warn") return Level::Warn;
    if (lower == "info") return Level::Info;
    if (lower == "trace") return Level::Trace;
    // Reached for "debug" and for any unknown word, which is left as it is in the environment.
    return Level::Debug;
}

Result<void> install_file_logger(Level level) {
    auto home = get_tavrin_home();
    if (!home)
        return std::unexpected(std::move(home.error()).context("Failed to get tavrin home directory for logging"));
    std::filesystem::path path = *home / "tavrin.log";
    // O_TRUNC drops the previous run's log.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd < 0)
        return std::unexpected(Error::from_errno(errno).context("Failed to create log file at " + path_plain(path)));
    platform::logging::set_max_level(level);
    auto sink = std::make_shared<FileSink>(fd);
    sink->set_formatter(std::make_unique<LogLineFormatter>());
    sink->set_level(platform::logging::to_spdlog(level));
    if (!platform::logging::install_sink(std::move(sink))) return make_error("Failed to initialize file logger");
    return {};
}

}  // namespace

namespace {

void append(spdlog::memory_buf_t& dest, std::string_view text) {
    dest.append(text.data(), text.data() + text.size());
}

// Expects 0 to 99; a larger number would give a first character that is no digit.
void append_two_digits(spdlog::memory_buf_t& dest, long long n) {
    dest.push_back(static_cast<char>('0' + n / 10));
    dest.push_back(static_cast<char>('0' + n % 10));
}

}  // namespace

void LogLineFormatter::format(const spdlog::details::log_msg& msg, spdlog::memory_buf_t& dest) {
    // Keeps the seconds since midnight UTC: 90061 becomes 3661, printed as 01:01:01.
    auto seconds = std::chrono::duration_cast<std::chrono::seconds>(msg.time.time_since_epoch()).count() % 86400;
    // The remainder of a negative time is negative: -1 becomes 86399, or 23:59:59, which keeps the
    // digits below valid.
    if (seconds < 0) seconds += 86400;
    append_two_digits(dest, seconds / 3600);
    dest.push_back(':');
    append_two_digits(dest, seconds / 60 % 60);
    dest.push_back(':');
    append_two_digits(dest, seconds % 60);
    append(dest, " [");
    append(dest, level_name(msg.level));
    append(dest, "] ");
    // spdlog orders its levels from trace upwards, so this takes in trace and debug alone.
    if (msg.level <= spdlog::level::debug) {
        dest.push_back('(');
        append(dest, fmt::format_int(msg.thread_id).str());
        append(dest, ") ");
        append(dest, std::string_view(msg.logger_name.data(), msg.logger_name.size()));
        append(dest, ": ");
    }
    if (msg.level == spdlog::level::trace) {
        const char* file = msg.source.filename;
        dest.push_back('[');
        append(dest, file && *file ? file : "<unknown>");
        dest.push_back(':');
        append(dest, msg.source.line > 0 ? fmt::format_int(msg.source.line).str() : "<unknown>");
        append(dest, "] ");
    }
    append(dest, std::string_view(msg.payload.data(), msg.payload.size()));
    dest.push_back('\n');
}

// The formatter holds no state, so a new one is as good as a copy.
std::unique_ptr<spdlog::formatter> LogLineFormatter::clone() const {
    return std::make_unique<LogLineFormatter>();
}

void init_logging(std::string_view built_on) {
    Level level = choose_level();
    if (auto installed = install_file_logger(level); !installed) {
        std::string line = "Failed to initialize logging: " + installed.error().message() + "\n";
        std::fputs(line.c_str(), stderr);
    }
    TLOG_INFO("tavrin_core", "tavrin started; version {} ({}, built on {})", tavrin_build::kTarget,
              tavrin_build::kVersion, built_on);
}

}  // namespace tavrin_core
