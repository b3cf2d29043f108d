#pragma once
// A leveled logging facade with a target per record (usually a module path such as
// "app::net::connection"). Records go to one process-wide spdlog sink, installed
// once; until then, or while the maximum level is Off, nothing is logged.
//
//   TLOG_INFO("app::net", "connected to {}:{}", host, port);
//
// The record carries its target as the spdlog message's logger name and the
// call site's file and line as its source location, so a formatter set on the
// sink decides how they appear.

#include <atomic>
#include <memory>
#include <string_view>
#include <utility>

#include <fmt/format.h>
#include <spdlog/sinks/sink.h>

namespace platform::logging {

// Most to least severe; a record is written when its level is at or below the maximum.
enum class Level { Off = 0, Error, Warn, Info, Debug, Trace };

namespace detail {
inline std::atomic<int> max_level{0};
}

inline bool enabled(Level level) {
    return static_cast<int>(level) <= detail::max_level.load(std::memory_order_relaxed) && level != Level::Off;
}
void set_max_level(Level level);
Level max_level();

// Installs the process-wide sink. Returns false, keeping the earlier one, when a
// sink is already installed: it cannot be replaced or removed.
bool install_sink(std::shared_ptr<spdlog::sinks::sink> sink);

spdlog::level::level_enum to_spdlog(Level level);

// Flushes the installed sink, if any: before the process ends abruptly.
void flush();

// Writes one record to the installed sink (if any), whatever the maximum level.
void write(Level level, std::string_view target, const char* file, int line, std::string_view message);

template <typename... Args>
void log(Level level, std::string_view target, const char* file, int line, fmt::format_string<Args...> format,
         Args&&... args) {
    write(level, target, file, line, fmt::format(format, std::forward<Args>(args)...));
}

}  // namespace platform::logging

#define TLOG_AT(level, target, ...)                                                   \
    do {                                                                              \
        if (::platform::logging::enabled(level))                                      \
            ::platform::logging::log(level, target, __FILE__, __LINE__, __VA_ARGS__); \
    } while (0)

#define TLOG_ERROR(target, ...) TLOG_AT(::platform::logging::Level::Error, target, __VA_ARGS__)
#define TLOG_WARN(target, ...) TLOG_AT(::platform::logging::Level::Warn, target, __VA_ARGS__)
#define TLOG_INFO(target, ...) TLOG_AT(::platform::logging::Level::Info, target, __VA_ARGS__)
#define TLOG_DEBUG(target, ...) TLOG_AT(::platform::logging::Level::Debug, target, __VA_ARGS__)
#define TLOG_TRACE(target, ...) TLOG_AT(::platform::logging::Level::Trace, target, __VA_ARGS__)
