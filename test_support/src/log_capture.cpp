/*
 * Routes log records from one process-wide spdlog sink into the buffer of the attached capture.
 * Constructing a LogCapture attaches its buffer and raises the facade's level to trace; destroying
 * it restores the level and detaches. Records that arrive with nothing attached are dropped.
 */
#include "test_support/src/log_capture.h"

#include "platform/logging/src/logging.h"

#include <spdlog/details/log_msg.h>
#include <spdlog/sinks/base_sink.h>

namespace tavrin_test {

namespace {

// The process-wide sink: hands each record to the capture that is active.
class DispatchSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    void attach(std::shared_ptr<LogCapture::Shared> shared) {
        std::lock_guard lock(mutex_);
        active_ = std::move(shared);
    }

protected:
    // base_sink calls this with mutex_ held, the same lock attach takes, so active_ cannot change
    // while a record is stored.
    void sink_it_(const spdlog::details::log_msg& msg) override {
        if (!active_) return;
        auto level = spdlog::level::to_string_view(msg.level);
        CapturedLog record{std::string(level.data(), level.size()),
                           std::string(msg.logger_name.data(), msg.logger_name.size()),
                           std::string(msg.payload.data(), msg.payload.size())};
        // A second lock is needed because records() reads the buffer without taking the sink's
        // mutex.
        std::lock_guard lock(active_->mutex);
        active_->records.push_back(std::move(record));
    }
    void flush_() override {}

private:
    std::shared_ptr<LogCapture::Shared> active_;
};

DispatchSink& dispatch_sink() {
    // A function-local static is initialised once, even with several threads, so install_sink runs
    // once per process.
    static std::shared_ptr<DispatchSink> sink = [] {
        auto created = std::make_shared<DispatchSink>();
        created->set_level(spdlog::level::trace);
        platform::logging::install_sink(created);
        return created;
    }();
    return *sink;
}

}  // namespace

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
    dispatch_sink().attach(shared_);
    // Read before the level is raised, or the destructor would restore Trace.
    previous_level_ = static_cast<int>(platform::logging::max_level());
    platform::logging::set_max_level(platform::logging::Level::Trace);
}

LogCapture::~LogCapture() {
    platform::logging::set_max_level(static_cast<platform::logging::Level>(previous_level_));
    dispatch_sink().attach(nullptr);
}

std::vector<CapturedLog> LogCapture::records() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->records;
}

std::vector<std::string> LogCapture::messages(const std::string& target) const {
    std::vector<std::string> out;
    for (const auto& record : records())
        if (record.target == target) out.push_back(record.message);
    return out;
}

}  // namespace tavrin_test
