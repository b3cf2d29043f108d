#pragma once
// The order in which a session works off what it made itself: script actions
// (from the second queue) in the order they were sent, and the command lists
// that splitting a text gives, each command with everything it causes before
// the next command. It outlives a reload, so nothing waiting is lost.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/src/session/runtime/actions.h"

namespace tavrin_core::session::runtime {

// Actions taken from the front in the order they were put in. Worked off a
// few in, a few out (what each action queued), it keeps its memory instead of
// allocating as it goes; what was taken is dropped once it is half the list.
class ActionFifo {
public:
    ActionFifo() = default;
    explicit ActionFifo(std::vector<RuntimeAction> actions) : actions_(std::move(actions)) {}
    ActionFifo(ActionFifo&& other) noexcept
        : actions_(std::move(other.actions_)), next_(std::exchange(other.next_, 0)) {
        other.actions_.clear();
    }
    ActionFifo& operator=(ActionFifo&& other) noexcept {
        actions_ = std::move(other.actions_);
        next_ = std::exchange(other.next_, 0);
        other.actions_.clear();
        return *this;
    }

    bool empty() const { return next_ == actions_.size(); }
    void push(RuntimeAction action) {
        drop_taken();
        actions_.push_back(std::move(action));
    }
    // Appends everything `from` holds now, in its order.
    void push_all(ActionReceiver& from);
    std::optional<RuntimeAction> pop() {
        if (empty()) return std::nullopt;
        return std::optional<RuntimeAction>(std::move(actions_[next_++]));
    }

private:
    // Before a push: forgets the actions taken, if that is cheap now.
    void drop_taken();

    std::vector<RuntimeAction> actions_;
    size_t next_ = 0;
};

class ActionStack {
public:
    // Whether a command list is being worked off: the queues wait meanwhile.
    bool nested() const { return !levels_.empty(); }

    // After an action was handled: what it queued on the second queue comes
    // next, before anything queued later.
    void take_consequences(ActionReceiver& scripts);
    // While nested: the consequences of the top list's commands, then its next
    // command. Nothing when the top list is done: it is removed, and what
    // waited when it was put aside comes next. What the second queue holds
    // between two actions (a timer's work, not a consequence) waits below the
    // list too, so a timer that keeps sending cannot keep the list from ending.
    std::optional<RuntimeAction> take_nested(ActionReceiver& scripts);
    // The next script action: those waiting here first, then the second queue.
    std::optional<RuntimeAction> take_script(ActionReceiver& scripts);
    // Whether a script action waits, here or on the second queue.
    bool has_script(const ActionReceiver& scripts) const;
    // Puts an action of the session's own behind every script action waiting.
    void push_waiting(RuntimeAction action) { waiting_.push(std::move(action)); }
    // Puts a command list in front of everything. The script actions waiting so
    // far wait until its commands, with all they cause, are done.
    void put_aside(std::vector<RuntimeAction> commands);

private:
    struct Level {
        ActionFifo commands;
        // The script actions that waited when this list was put aside.
        ActionFifo waiting_below;
    };

    std::vector<Level> levels_;
    // Script actions taken out of the second queue that come before it.
    ActionFifo waiting_;
};

}  // namespace tavrin_core::session::runtime
