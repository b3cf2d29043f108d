#pragma once
// Logging of the map library: leveled records with a target (a module path such
// as "tavrin_map::mapper"). Records go to spdlog's default logger; the target
// travels in the record's source location (function name slot), where the
// application's formatter picks it up.

#include <spdlog/spdlog.h>

#include <utility>

namespace tavrin_map::logging {

using Level = spdlog::level::level_enum;

inline constexpr const char* mapper_target = "tavrin_map::mapper";
inline constexpr const char* cloud_target = "tavrin_map::backends::cloud";

inline bool enabled(Level level) {
    return spdlog::default_logger_raw()->should_log(level);
}

template <typename... Args>
void log(const char* target, Level level, fmt::format_string<Args...> format, Args&&... args) {
    auto* logger = spdlog::default_logger_raw();
    if (!logger->should_log(level)) return;
    logger->log(spdlog::source_loc{"", 0, target}, level, format, std::forward<Args>(args)...);
}

}  // namespace tavrin_map::logging
