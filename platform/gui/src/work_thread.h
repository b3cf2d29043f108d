#pragma once
// A thread of its own, beside the worker pool (`Task::perform`), for work whose
// memory must go back when it is freed. The allocator gives a page back only
// through the thread that took it: what a pool worker makes and another thread
// frees stays with that worker while it sits idle. What is made and freed on a
// WorkThread goes back once its queue runs dry.

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <functional>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

namespace gui {

class WorkThread {
public:
    WorkThread();
    // Runs what is queued, then ends the thread.
    ~WorkThread();
    WorkThread(const WorkThread&) = delete;
    WorkThread& operator=(const WorkThread&) = delete;

    // Queues `call` to run on the thread, after what is queued already; returns
    // at once. Any thread may post, the thread itself included.
    void post(std::move_only_function<void()> call);

    // Runs `work` on the thread, waits for it, and returns what it returned (or
    // throws what it threw). Called from the thread's own work it would wait for
    // itself for ever: the process ends with a message instead.
    template <class Work>
    std::invoke_result_t<Work&> run(Work work) {
        using Result = std::invoke_result_t<Work&>;
        if constexpr (std::is_void_v<Result>) {
            run_and_wait([&] { work(); });
        } else {
            std::optional<Result> result;
            run_and_wait([&] { result.emplace(work()); });
            return std::move(*result);
        }
    }

    // True on the thread itself.
    bool runs_here() const { return std::this_thread::get_id() == id_; }

private:
    void run_and_wait(const std::function<void()>& work);
    void serve();

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::move_only_function<void()>> calls_;
    bool stopping_ = false;
    std::thread thread_;
    // The thread's id, fixed before any call can run.
    std::thread::id id_;
};

}  // namespace gui
