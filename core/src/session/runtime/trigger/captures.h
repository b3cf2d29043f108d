#pragma once
// What one pattern match hands to the actions it fires.

#include <atomic>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tavrin_core::session::runtime::trigger {

// The captures of one match, in group order: ("$0", whole match), ("$1", ...) for
// unnamed groups, (name, ...) for named groups. Shared and never changed.
using MatchList = std::shared_ptr<const std::vector<std::pair<std::string, std::string>>>;

// Raised when an alias script consumes the command it matched; the command is
// written to the server only while the flag is down.
using CaptureFlag = std::shared_ptr<std::atomic<bool>>;

inline CaptureFlag make_capture_flag() {
    return std::make_shared<std::atomic<bool>>(false);
}

}  // namespace tavrin_core::session::runtime::trigger
