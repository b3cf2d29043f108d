/*
 * Routes log records to one sink shared by the whole process. install_sink publishes the sink once
 * under a mutex; write and flush then find it through an atomic pointer without taking the lock.
 * The maximum level is tested by the logging macros before they format anything, so write itself
 * applies only the sink's own level.
 */
#include "platform/logging/src/logging.h"

#include <mutex>

#include <spdlog/details/log_msg.h>

namespace platform::logging {

namespace {

std::mutex install_mutex;
std::shared_ptr<spdlog::sinks::sink> installed;  // kept alive for the whole process
std::atomic<spdlog::sinks::sink*> current{nullptr};

}  // namespace

void set_max_level(Level level) {
    detail::max_level.store(static_cast<int>(level), std::memory_order_relaxed);
}

Level max_level() {
    return static_cast<Level>(detail::max_level.load(std::memory_order_relaxed));
}

bool install_sink(std::shared_ptr<spdlog::sinks::sink> sink) {
    std::lock_guard lock(install_mutex);
    if (installed) return false;
    installed = std::move(sink);
    // The release store pairs with the acquire loads in write and flush: a thread that sees the
    // pointer also sees the finished sink.
    current.store(installed.get(), std::memory_order_release);
    return true;
}

spdlog::level::level_enum to_spdlog(Level level) {
    switch (level) {
        case Level::Error: return spdlog::level::err;
        case Level::Warn: return spdlog::level::warn;
        case Level::Info: return spdlog::level::info;
        case Level::Debug: return spdlog::level::debug;
        case Level::Trace: return spdlog::level::trace;
        case Level::Off: break;
    }
    return spdlog::level::off;
}

void flush() {
    if (spdlog::sinks::sink* sink = current.load(std::memory_order_acquire)) sink->flush();
}

void write(Level level, std::string_view target, const char* file, int line, std::string_view message) {
    spdlog::sinks::sink* sink = current.load(std::memory_order_acquire);
    if (!sink) return;
    // The message only views target and text, so both must stay alive until sink->log returns.
    spdlog::details::log_msg msg(spdlog::source_loc{file, line, nullptr},
                                 spdlog::string_view_t(target.data(), target.size()), to_spdlog(level),
                                 spdlog::string_view_t(message.data(), message.size()));
    if (!sink->should_log(msg.level)) return;
    sink->log(msg);
}

}  // namespace platform::logging
