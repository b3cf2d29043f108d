#pragma once
// The bounds on one runtime's script code (internal): which run is in
// progress, a watchdog thread that terminates a run going on too long, the
// callback that terminates one near the heap limit, and the stops asked for
// through a ScriptInterrupt. See `ScriptLimits` and `ScriptRun` in runtime.h.

#include <v8.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "platform/js_runtime/src/runtime.h"

namespace js_runtime {

enum class StopCause { None, TimeLimit, Interrupt, HeapLimit };

class ScriptWatch {
public:
    // How far, as a multiple of the heap limit, a run being stopped is expected
    // to take the heap: the built-in call it is in finishes first.
    static constexpr std::size_t kHeapCeilingFactor = 4;

    // On the runtime's thread, after the isolate is made and before any run.
    ScriptWatch(v8::Isolate* isolate, ScriptLimits limits, std::shared_ptr<ScriptInterrupt> interrupt);
    // Before the isolate goes: no stop reaches it afterwards.
    ~ScriptWatch();
    ScriptWatch(const ScriptWatch&) = delete;
    ScriptWatch& operator=(const ScriptWatch&) = delete;

    // Runtime thread. Starts a run, or joins the one in progress; the reason
    // when runs are refused (nothing was started then).
    std::optional<Error> enter();
    // Ends what `enter` started; the outermost run's end clears its stop.
    void leave();
    // What a terminated run reports, while it is still in progress.
    Error stop_error();
    // The stop of the run in progress, if one was asked for.
    std::optional<Error> stop_asked();
    bool exhausted() const { return exhausted_; }
    // The stop of the latest run ended at a bound (time or heap), once.
    std::optional<Error> take_bound_stop() { return std::exchange(bound_stop_, std::nullopt); }

    // Any thread: terminates the run in progress, if any.
    void terminate(StopCause cause);

private:
    using Clock = std::chrono::steady_clock;
    static std::size_t near_heap_limit(void* data, std::size_t current_limit, std::size_t initial_limit);
    std::size_t heap_ceiling() const;
    Error error_for(StopCause cause) const;
    void watchdog();
    // After a run stopped at the heap limit: collect, restore the limit, and
    // judge whether the heap can go on.
    void recover_heap();

    v8::Isolate* const isolate_;
    const ScriptLimits limits_;
    const std::shared_ptr<ScriptInterrupt> interrupt_;

    // Runtime thread only.
    int depth_ = 0;
    bool exhausted_ = false;
    std::optional<Error> bound_stop_;
    // The largest heap seen since the heap limit was reached.
    std::size_t stop_peak_ = 0;
    std::size_t old_generation_limit_ = 0;  // as configured; known once the limit is reached

    std::mutex mutex_;
    std::condition_variable wake_;
    bool running_ = false;
    std::uint64_t run_serial_ = 0;
    Clock::time_point run_started_;
    StopCause stop_ = StopCause::None;  // of the run in progress
    bool heap_stop_pending_ = false;    // the heap limit was reached; recover at the next run's end or start
    bool watchdog_parked_ = false;      // waiting for a run to start
    bool quit_ = false;
    std::thread watchdog_;
};

}  // namespace js_runtime
