#pragma once
// Commands wait for the definitions: from the start of each run of the action
// loop (the session's start, every reload, every rebuild after a full script
// heap), whoever asked for it, until that run's definitions batch is in place.
// Then they go, in the order given, through the aliases and hotkeys of the new
// definitions: none reaches the server past an alias the player defined.
//
// A command is a text to run through the aliases (`Send`, a command of a cut
// text) or a hotkey press; a line typed while the server echoes (`SendMasked`)
// goes past the aliases but not past what waits. While commands wait, every write to the server
// waits behind them too, so the server gets what the session sends in order.

#include <utility>
#include <vector>

#include "core/src/session/runtime/actions.h"

namespace tavrin_core::session::runtime {

class CommandHold {
public:
    // A run began: it has no definitions until its batch is in place.
    void begin() { holding_ = true; }
    bool holding() const { return holding_; }
    // Whether `action` must wait; if so it is moved in and waits here.
    bool hold(RuntimeAction& action) {
        if (!holding_ || !must_wait(action)) return false;
        held_.push_back(std::move(action));
        return true;
    }
    // The run's definitions are in place: what waited, in the order given.
    std::vector<RuntimeAction> release() {
        holding_ = false;
        return std::exchange(held_, {});
    }

private:
    bool must_wait(const RuntimeAction& action) const {
        return std::visit(
            [this]<typename A>(const A&) {
                if constexpr (std::is_same_v<A, RuntimeAction::Send> ||
                              std::is_same_v<A, RuntimeAction::ProcessCommand> ||
                              std::is_same_v<A, RuntimeAction::RunHotkey>)
                    return true;
                else if constexpr (std::is_same_v<A, RuntimeAction::SendRaw> ||
                                   std::is_same_v<A, RuntimeAction::SendMasked> ||
                                   std::is_same_v<A, RuntimeAction::SendUnlessCaptured>)
                    return !held_.empty();
                else
                    return false;
            },
            action.value);
    }

    // A session starts without definitions.
    bool holding_ = true;
    std::vector<RuntimeAction> held_;
};

}  // namespace tavrin_core::session::runtime
