#pragma once
// Threads for the map store's blocking calls (creations wait for the cloud
// map service), so that the session thread keeps running scripts meanwhile.
// Kept in the op state: when the script engine goes, it waits for the calls
// still under way (each bounded by the HTTP client's time-outs); their
// promises then settle into nothing.

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/js_runtime/src/op_state.h"

namespace tavrin_core::session::runtime::script_engine::mapper {

class BlockingTasks {
public:
    // Runs `task` (callable once, may be move-only) on a thread of its own.
    template <typename Task>
    void spawn(Task task) {
        std::erase_if(tasks_, [](const Running& r) { return r.done->load(); });
        auto done = std::make_shared<std::atomic<bool>>(false);
        tasks_.push_back({done, std::jthread([task = std::move(task), done]() mutable {
                              task();
                              done->store(true);
                          })});
    }

    static BlockingTasks& of(js_runtime::OpState& state) {
        if (auto* tasks = state.try_get<BlockingTasks>()) return *tasks;
        return state.put(BlockingTasks{});
    }

private:
    struct Running {
        std::shared_ptr<std::atomic<bool>> done;
        std::jthread thread;
    };
    std::vector<Running> tasks_;
};

}  // namespace tavrin_core::session::runtime::script_engine::mapper
