#pragma once
// Captures the log records written through spdlog's default logger for the
// life of the object (at every level), with their target.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin_test {

struct CapturedLog {
    std::string level;   // "trace", "debug", "info", "warning", "error", "critical"
    std::string target;  // the record's target (module path), if it has one
    std::string message;
};

class LogCapture {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<CapturedLog> records() const;
    // The messages of the records with this target, in order.
    std::vector<std::string> messages(const std::string& target) const;

    struct Shared {
        std::mutex mutex;
        std::vector<CapturedLog> records;
    };

private:
    std::shared_ptr<Shared> shared_;
    std::shared_ptr<void> previous_logger_;
};

}  // namespace tavrin_test
