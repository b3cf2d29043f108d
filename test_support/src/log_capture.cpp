#include "test_support/src/log_capture.h"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/spdlog.h>

namespace tavrin_test {

namespace {

class CaptureSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit CaptureSink(std::shared_ptr<LogCapture::Shared> shared) : shared_(std::move(shared)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        auto level = spdlog::level::to_string_view(msg.level);
        CapturedLog record{std::string(level.data(), level.size()),
                           msg.source.funcname ? msg.source.funcname : "",
                           std::string(msg.payload.data(), msg.payload.size())};
        std::lock_guard lock(shared_->mutex);
        shared_->records.push_back(std::move(record));
    }
    void flush_() override {}

private:
    std::shared_ptr<LogCapture::Shared> shared_;
};

}  // namespace

LogCapture::LogCapture() : shared_(std::make_shared<Shared>()) {
    previous_logger_ = spdlog::default_logger();
    auto logger = std::make_shared<spdlog::logger>("capture", std::make_shared<CaptureSink>(shared_));
    logger->set_level(spdlog::level::trace);
    spdlog::set_default_logger(logger);
}

LogCapture::~LogCapture() {
    spdlog::set_default_logger(std::static_pointer_cast<spdlog::logger>(previous_logger_));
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
