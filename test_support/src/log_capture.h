#pragma once
// Captures the records written through the logging facade for the life of the
// object, at every level, with their target. The first capture of a process
// installs the facade's one sink; it then serves every later capture.

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace tavrin_test {

struct CapturedLog {
    std::string level;   // "trace", "debug", "info", "warning", "error"
    std::string target;  // the record's target (module path)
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
    int previous_level_ = 0;
};

}  // namespace tavrin_test
