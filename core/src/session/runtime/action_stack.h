#pragma once
// The order in which a session works off what it made itself: script actions
// (from the second queue) in the order they were sent, and the command lists
// that splitting a text gives, each command with everything it causes before
// the next command. It outlives a reload, so nothing waiting is lost.

#include <deque>
#include <optional>
#include <vector>

#include "core/src/session/runtime/actions.h"

namespace tavrin_core::session::runtime {

class ActionStack {
public:
    // Whether a command list is being worked off: the queues wait meanwhile.
    bool nested() const { return !levels_.empty(); }

    // After an action was handled: what it queued on the second queue comes
    // next, before anything queued later.
    void take_consequences(ActionReceiver& scripts);
    // While nested: the consequences of the top list's commands, then its next
    // command. Nothing when the top list is done: it is removed, and what
    // waited when it was put aside comes next.
    std::optional<RuntimeAction> take_nested();
    // The next script action: those waiting here first, then the second queue.
    std::optional<RuntimeAction> take_script(ActionReceiver& scripts);
    // Puts a command list in front of everything. The script actions waiting so
    // far wait until its commands, with all they cause, are done.
    void put_aside(std::vector<RuntimeAction> commands);

private:
    struct Level {
        std::deque<RuntimeAction> commands;
        // The script actions that waited when this list was put aside.
        std::deque<RuntimeAction> waiting_below;
    };

    std::vector<Level> levels_;
    // Script actions taken out of the second queue that come before it.
    std::deque<RuntimeAction> waiting_;
};

}  // namespace tavrin_core::session::runtime
