#pragma once
// Running a component's task in a test without the runtime: the messages it
// yields and the results of its work, in action order, on the calling thread.
// UI operations are left out; focused_widgets lists the focus operations.

#include <string>
#include <vector>

#include "platform/gui/src/task.h"

namespace tavrin_test {

template <class Msg>
std::vector<Msg> run_task(gui::Task<Msg> task) {
    std::vector<Msg> out;
    for (auto& action : task.actions()) {
        if (auto* yield = std::get_if<gui::task_action::Yield<Msg>>(&action)) {
            out.push_back(std::move(yield->msg));
        } else if (auto* work = std::get_if<gui::task_action::Work<Msg>>(&action)) {
            if (auto msg = work->run()) out.push_back(std::move(*msg));
        }
    }
    return out;
}

// The widget names of a task's focus operations, in order.
template <class Msg>
std::vector<std::string> focused_widgets(const gui::Task<Msg>& task) {
    std::vector<std::string> out;
    for (const auto& action : task.actions())
        if (auto* focus = std::get_if<gui::task_action::Focus>(&action)) out.push_back(focus->id.name());
    return out;
}

}  // namespace tavrin_test
