#include "core/src/session/runtime/action_stack.h"

#include <iterator>
#include <utility>

#include "core/src/session/channel.h"

namespace tavrin_core::session::runtime {

namespace {

std::optional<RuntimeAction> pop_front(std::deque<RuntimeAction>& actions) {
    if (actions.empty()) return std::nullopt;
    std::optional<RuntimeAction> front(std::move(actions.front()));
    actions.pop_front();
    return front;
}

}  // namespace

void ActionStack::take_consequences(ActionReceiver& scripts) {
    while (auto action = scripts.try_recv()) waiting_.push_back(std::move(*action));
}

std::optional<RuntimeAction> ActionStack::take_script(ActionReceiver& scripts) {
    if (auto waiting = pop_front(waiting_)) return waiting;
    return scripts.try_recv();
}

std::optional<RuntimeAction> ActionStack::take_nested() {
    if (auto waiting = pop_front(waiting_)) return waiting;
    Level& top = levels_.back();
    if (auto command = pop_front(top.commands)) return command;
    waiting_ = std::move(top.waiting_below);
    levels_.pop_back();
    return std::nullopt;
}

void ActionStack::put_aside(std::vector<RuntimeAction> commands) {
    std::deque<RuntimeAction> list(std::make_move_iterator(commands.begin()), std::make_move_iterator(commands.end()));
    if (!levels_.empty() && levels_.back().commands.empty() && waiting_.empty()) {
        // The top list is done and nothing waits above it: this list takes its
        // place, so a command that keeps making commands does not pile up levels.
        levels_.back().commands = std::move(list);
        return;
    }
    levels_.push_back(Level{std::move(list), std::move(waiting_)});
    waiting_.clear();
}

}  // namespace tavrin_core::session::runtime
