#include "core/src/session/runtime/engine_link.h"

namespace tavrin_core::session::runtime {

// The session's script engine is not part of the build yet: scripts cannot be
// compiled, the event loop never has work, and the capture state is kept here.

EngineLink::~EngineLink() = default;

Result<PollState> EngineLink::poll_event_loop() {
    quiet_ = true;
    return PollState::Finished;
}

std::optional<EngineLink::Clock::time_point> EngineLink::next_due() const { return std::nullopt; }

void EngineLink::set_wake_handler(std::function<void()> handler) { wake_handler_ = std::move(handler); }

void EngineLink::set_current_line(std::optional<std::weak_ptr<const styled_line::StyledLine>>) {}

void EngineLink::set_is_captured(bool captured) { captured_ = captured; }

bool EngineLink::get_is_captured() const { return captured_; }

Result<size_t> EngineLink::add_script(const std::string&) {
    touched();
    return make_error("Failed to compile script: scripts are not available in this build");
}

Result<ActionResult> EngineLink::run_script(size_t script_id, const MatchList&, uint32_t) {
    touched();
    return make_error("Script " + std::to_string(script_id) + " not found");
}

Result<ActionResult> EngineLink::call_javascript_function(size_t function_id, const MatchList&, uint32_t) {
    touched();
    return make_error("Function " + std::to_string(function_id) + " not found");
}

}  // namespace tavrin_core::session::runtime
