#pragma once
// Every call the session runtime makes into its script engine goes through
// here, so the runtime's own logic does not depend on how the engine is built.
//
// The link also keeps what the action loop needs to let an idle session sleep:
// whether the engine's last poll found nothing pending and nothing has entered
// the engine since (then another poll would do nothing), when its next timer
// is due, and a wake-up for work that completes in the background.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/src/error.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/styled_line.h"

namespace tavrin_core::session::runtime {

// The outcome of one poll of the engine's event loop.
enum class PollState { Finished, Pending };

class EngineLink {
public:
    using Clock = std::chrono::steady_clock;

    EngineLink() = default;
    EngineLink(EngineLink&&) noexcept = default;
    EngineLink& operator=(EngineLink&&) noexcept = default;
    ~EngineLink();

    // One poll of the event loop; never waits.
    Result<PollState> poll_event_loop();
    // True while a poll would do no work: the last poll found nothing pending
    // and nothing has run in the engine or woken it since.
    bool quiet() const { return quiet_; }
    // When the engine next has work of its own (its earliest timer, or now);
    // empty when only outside work can wake it.
    std::optional<Clock::time_point> next_due() const;
    // Called on the session thread when background work of the engine completes.
    void set_wake_handler(std::function<void()> handler);

    void set_current_line(std::optional<std::weak_ptr<const styled_line::StyledLine>> line);
    void set_is_captured(bool captured);
    bool get_is_captured() const;
    Result<size_t> add_script(const std::string& source);
    Result<ActionResult> run_script(size_t script_id, const MatchList& matches, uint32_t depth);
    Result<ActionResult> call_javascript_function(size_t function_id, const MatchList& matches, uint32_t depth);

private:
    void touched() { quiet_ = false; }

    bool quiet_ = false;
    bool captured_ = false;
    std::function<void()> wake_handler_;
};

}  // namespace tavrin_core::session::runtime
