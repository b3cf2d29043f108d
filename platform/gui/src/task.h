#pragma once
// What an update asks to happen after it: messages to deliver, work for the worker
// pool whose result comes back as a message, and operations on the user interface
// (focus or select text of a widget by id, open a window, exit).

#include <functional>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gui/src/ids.h"

namespace gui {

struct WindowSettings {
    int width = 1024;
    int height = 768;
    std::optional<std::pair<int, int>> min_size;
};

namespace task_action {
// Delivers a message on the UI thread, after the update that returned it.
template <class Msg>
struct Yield {
    Msg msg;
};
// Runs on a worker thread; its message (if any) is delivered on the UI thread.
template <class Msg>
struct Work {
    std::move_only_function<std::optional<Msg>()> run;
};
// Opens a window; `opened` turns its id into a message once it exists.
template <class Msg>
struct OpenWindow {
    WindowSettings settings;
    std::move_only_function<Msg(WindowId)> opened;
};
struct Focus {
    WidgetId id;
};
struct SelectAll {
    WidgetId id;
};
// Selects [start, end) of a line edit's text, in the widget's own units (UTF-16);
// the cursor ends at `end`.
struct SelectRange {
    WidgetId id;
    int start = 0;
    int end = 0;
};
struct Exit {};

template <class Msg>
using Action = std::variant<Yield<Msg>, Work<Msg>, OpenWindow<Msg>, Focus, SelectAll, SelectRange, Exit>;
}  // namespace task_action

template <class Msg>
class Task {
public:
    using Action = task_action::Action<Msg>;

    Task() = default;
    static Task none() { return {}; }
    static Task done(Msg msg) { return Task(task_action::Yield<Msg>{std::move(msg)}); }
    // `work` runs on the worker pool and returns the message to deliver.
    template <class F>
    requires std::is_invocable_r_v<Msg, F&>
    static Task perform(F work) {
        return Task(
            task_action::Work<Msg>{[work = std::move(work)]() mutable -> std::optional<Msg> { return work(); }});
    }
    // `work` runs on the worker pool; nothing is delivered when it returns nothing.
    template <class F>
    requires std::is_invocable_r_v<std::optional<Msg>, F&> && (!std::is_invocable_r_v<Msg, F&>)static Task
        perform(F work) {
        return Task(task_action::Work<Msg>{std::move(work)});
    }
    static Task open_window(WindowSettings settings, std::move_only_function<Msg(WindowId)> opened) {
        return Task(task_action::OpenWindow<Msg>{settings, std::move(opened)});
    }
    static Task focus(WidgetId id) { return Task(task_action::Focus{std::move(id)}); }
    static Task select_all(WidgetId id) { return Task(task_action::SelectAll{std::move(id)}); }
    static Task select_range(WidgetId id, int start, int end) {
        return Task(task_action::SelectRange{std::move(id), start, end});
    }
    static Task exit() { return Task(task_action::Exit{}); }
    // The tasks run concurrently: their messages arrive in no guaranteed order.
    static Task batch(std::vector<Task> tasks) {
        Task all;
        for (auto& task : tasks) all.append(std::move(task));
        return all;
    }
    // Tasks are move-only, so a braced list cannot hold them: batch(a, b, c).
    template <class... Tasks>
    requires(std::is_same_v<std::remove_cvref_t<Tasks>, Task>&&...) static Task batch(Tasks&&... tasks) {
        Task all;
        (all.append(std::move(tasks)), ...);
        return all;
    }

    Task& append(Task other) {
        for (auto& action : other.actions_) actions_.push_back(std::move(action));
        return *this;
    }

    // The same task with every message it yields passed through `wrap`.
    template <class F, class R = std::invoke_result_t<F&, Msg>>
    Task<R> map(F wrap) && {
        auto shared = std::make_shared<F>(std::move(wrap));
        Task<R> mapped;
        for (auto& action : actions_) {
            mapped.push(std::visit(
                [&]<class A>(A& a) -> typename Task<R>::Action {
                    if constexpr (std::is_same_v<A, task_action::Yield<Msg>>) {
                        return task_action::Yield<R>{(*shared)(std::move(a.msg))};
                    } else if constexpr (std::is_same_v<A, task_action::Work<Msg>>) {
                        return task_action::Work<R>{[shared, run = std::move(a.run)]() mutable -> std::optional<R> {
                            auto msg = run();
                            if (!msg) return std::nullopt;
                            return (*shared)(std::move(*msg));
                        }};
                    } else if constexpr (std::is_same_v<A, task_action::OpenWindow<Msg>>) {
                        return task_action::OpenWindow<R>{a.settings,
                                                          [shared, opened = std::move(a.opened)](WindowId id) mutable {
                                                              return (*shared)(opened(id));
                                                          }};
                    } else {
                        return std::move(a);
                    }
                },
                action));
        }
        return mapped;
    }

    bool is_none() const { return actions_.empty(); }
    std::vector<Action>& actions() { return actions_; }
    const std::vector<Action>& actions() const { return actions_; }

    void push(Action action) { actions_.push_back(std::move(action)); }

private:
    explicit Task(Action action) { actions_.push_back(std::move(action)); }

    std::vector<Action> actions_;
};

}  // namespace gui
