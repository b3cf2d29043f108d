#include "core/src/session/runtime/action_stack.h"

#include <utility>

#include "core/src/session/channel.h"

namespace tavrin_core::session::runtime {

namespace {

// Taken actions at the front are dropped once there are this many and they
// are half the list or more: moving the rest down then costs no more than
// the takes did.
constexpr size_t kDropTakenAt = 64;

}  // namespace

void ActionFifo::drop_taken() {
    if (empty()) {
        actions_.clear();
        next_ = 0;
    } else if (next_ >= kDropTakenAt && next_ * 2 >= actions_.size()) {
        actions_.erase(actions_.begin(), actions_.begin() + static_cast<std::ptrdiff_t>(next_));
        next_ = 0;
    }
}

void ActionFifo::push_all(ActionReceiver& from) {
    if (from.len() == 0) return;
    drop_taken();
    from.try_recv_all(actions_);
}

void ActionStack::take_consequences(ActionReceiver& scripts) {
    waiting_.push_all(scripts);
}

bool ActionStack::has_script(const ActionReceiver& scripts) const {
    return !waiting_.empty() || scripts.len() > 0;
}

std::optional<RuntimeAction> ActionStack::take_script(ActionReceiver& scripts) {
    if (!waiting_.empty()) return waiting_.pop();
    return scripts.try_recv();
}

std::optional<RuntimeAction> ActionStack::take_nested(ActionReceiver& scripts) {
    Level& top = levels_.back();
    top.waiting_below.push_all(scripts);
    if (!waiting_.empty()) return waiting_.pop();
    if (!top.commands.empty()) return top.commands.pop();
    waiting_ = std::move(top.waiting_below);
    levels_.pop_back();
    return std::nullopt;
}

void ActionStack::put_aside(std::vector<RuntimeAction> commands) {
    ActionFifo list(std::move(commands));
    if (!levels_.empty() && levels_.back().commands.empty() && waiting_.empty()) {
        // The top list is done and nothing waits above it: this list takes its
        // place, so a command that keeps making commands does not pile up levels.
        levels_.back().commands = std::move(list);
        return;
    }
    levels_.push_back(Level{std::move(list), std::exchange(waiting_, ActionFifo())});
}

}  // namespace tavrin_core::session::runtime
