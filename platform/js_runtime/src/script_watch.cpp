#include "platform/js_runtime/src/script_watch.h"

#include <algorithm>
#include <string>
#include <utility>

#include "platform/js_runtime/src/runtime_impl.h"
#include "platform/logging/src/logging.h"

namespace js_runtime {
namespace {

constexpr const char* kInterrupted = "Script was interrupted";
constexpr const char* kExhausted = "Script memory is still full after a script was stopped";
// The least a raise of the heap limit gives.
constexpr std::size_t kMinHeapHeadroom = std::size_t{16} << 20;
constexpr const char* kLogTarget = "js_runtime::script_watch";

std::string duration_text(std::chrono::milliseconds limit) {
    if (limit.count() % 1000 == 0) return std::to_string(limit.count() / 1000) + " s";
    return std::to_string(limit.count()) + " ms";
}

}  // namespace

// --- ScriptInterrupt ---

void ScriptInterrupt::stop_current() {
    std::lock_guard lock(mutex_);
    if (watch_ && std::this_thread::get_id() != owner_) watch_->terminate(StopCause::Interrupt);
}

void ScriptInterrupt::stop_all() {
    std::lock_guard lock(mutex_);
    stopped_all_ = true;
    if (watch_ && std::this_thread::get_id() != owner_) watch_->terminate(StopCause::Interrupt);
}

bool ScriptInterrupt::stopped_all() const {
    std::lock_guard lock(mutex_);
    return stopped_all_;
}

// --- ScriptWatch ---
// Lock order: an interrupt's mutex, then the watch's.

ScriptWatch::ScriptWatch(v8::Isolate* isolate, ScriptLimits limits, std::shared_ptr<ScriptInterrupt> interrupt)
    : isolate_(isolate), limits_(limits), interrupt_(std::move(interrupt)) {
    if (interrupt_) {
        std::lock_guard lock(interrupt_->mutex_);
        interrupt_->watch_ = this;
        interrupt_->owner_ = std::this_thread::get_id();
    }
    if (limits_.heap_bytes) isolate_->AddNearHeapLimitCallback(near_heap_limit, this);
    if (limits_.run_time) watchdog_ = std::thread([this] { watchdog(); });
}

ScriptWatch::~ScriptWatch() {
    if (interrupt_) {
        std::lock_guard lock(interrupt_->mutex_);
        if (interrupt_->watch_ == this) interrupt_->watch_ = nullptr;
    }
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    wake_.notify_all();
    if (watchdog_.joinable()) watchdog_.join();
    if (limits_.heap_bytes) isolate_->RemoveNearHeapLimitCallback(near_heap_limit, 0);
}

std::optional<Error> ScriptWatch::enter() {
    if (depth_ > 0) {
        ++depth_;
        return std::nullopt;
    }
    bool heap_stopped;
    {
        std::lock_guard lock(mutex_);
        heap_stopped = std::exchange(heap_stop_pending_, false);
    }
    if (heap_stopped) recover_heap();  // reached outside any run
    if (exhausted_) return Error(kExhausted);
    {
        std::lock_guard lock(mutex_);
        running_ = true;
        ++run_serial_;
        if (limits_.run_time) run_started_ = Clock::now();
        if (watchdog_parked_) wake_.notify_one();
    }
    depth_ = 1;
    // Checked once the run counts as running, so that a stop asked for from now
    // on terminates it and one asked for before is seen here.
    if (interrupt_ && interrupt_->stopped_all()) {
        leave();
        return Error(kInterrupted);
    }
    return std::nullopt;
}

void ScriptWatch::leave() {
    if (--depth_ > 0) return;
    StopCause cause;
    bool heap_stopped;
    {
        std::lock_guard lock(mutex_);
        running_ = false;
        cause = std::exchange(stop_, StopCause::None);
        heap_stopped = std::exchange(heap_stop_pending_, false);
    }
    if (cause != StopCause::None) isolate_->CancelTerminateExecution();
    if (cause == StopCause::TimeLimit || cause == StopCause::HeapLimit) bound_stop_ = error_for(cause);
    if (heap_stopped) recover_heap();
}

Error ScriptWatch::stop_error() {
    std::lock_guard lock(mutex_);
    return error_for(stop_);
}

std::optional<Error> ScriptWatch::stop_asked() {
    std::lock_guard lock(mutex_);
    if (stop_ == StopCause::None) return std::nullopt;
    return error_for(stop_);
}

Error ScriptWatch::error_for(StopCause cause) const {
    switch (cause) {
        case StopCause::TimeLimit:
            return Error("Script ran for more than " + duration_text(*limits_.run_time) + " and was stopped");
        case StopCause::HeapLimit:
            return Error("Script used more than " + std::to_string(*limits_.heap_bytes >> 20) +
                         " MB of memory and was stopped");
        case StopCause::Interrupt: return Error(kInterrupted);
        case StopCause::None: break;
    }
    return Error("Execution terminated");
}

void ScriptWatch::terminate(StopCause cause) {
    std::lock_guard lock(mutex_);
    if (!running_ || stop_ != StopCause::None) return;
    stop_ = cause;
    isolate_->TerminateExecution();
}

std::size_t ScriptWatch::near_heap_limit(void* data, std::size_t current_limit, std::size_t initial_limit) {
    auto& self = *static_cast<ScriptWatch*>(data);
    {
        std::lock_guard lock(self.mutex_);
        self.heap_stop_pending_ = true;
        // A run past its time that is still in one built-in call has not
        // stopped yet: reaching the heap limit meanwhile is what it stops at.
        if (self.running_ && (self.stop_ == StopCause::None || self.stop_ == StopCause::TimeLimit)) {
            self.stop_ = StopCause::HeapLimit;
            self.isolate_->TerminateExecution();
        }
    }
    // The termination takes effect only when script code runs again, and one
    // built-in call (the keys of a long string) can add hundreds of MB between
    // two collections: V8 ends the process unless the new limit covers the heap
    // as it already stands. The old generation is given its share of the
    // ceiling at once (in small steps V8 collects again and again near each,
    // several times slower), and past it, as much again as the heap holds:
    // refusing would abort, so the ceiling is only reported (recover_heap).
    v8::HeapStatistics heap;
    self.isolate_->GetHeapStatistics(&heap);
    self.stop_peak_ = std::max(self.stop_peak_, heap.total_heap_size());
    self.old_generation_limit_ = initial_limit;
    return std::max({initial_limit * kHeapCeilingFactor, current_limit + kMinHeapHeadroom, heap.total_heap_size() * 2});
}

std::size_t ScriptWatch::heap_ceiling() const {
    return *limits_.heap_bytes * kHeapCeilingFactor;
}

void ScriptWatch::recover_heap() {
    v8::Isolate::Scope scope(isolate_);
    v8::HeapStatistics heap;
    isolate_->GetHeapStatistics(&heap);
    std::size_t peak = std::max(std::exchange(stop_peak_, 0), heap.total_heap_size());
    if (peak > heap_ceiling()) {
        TLOG_ERROR(kLogTarget,
                   "A script was stopped at the heap limit of {} MB; the heap reached {} MB, past its ceiling of {} "
                   "MB (it was given the memory all the same, since refusing would end the application)",
                   *limits_.heap_bytes >> 20, peak >> 20, heap_ceiling() >> 20);
    } else {
        TLOG_WARN(kLogTarget, "A script was stopped at the heap limit of {} MB; the heap reached {} MB",
                  *limits_.heap_bytes >> 20, peak >> 20);
    }
    isolate_->LowMemoryNotification();
    // Back to the configured limit (the callback raised it), watched again.
    isolate_->RemoveNearHeapLimitCallback(near_heap_limit, old_generation_limit_);
    isolate_->AddNearHeapLimitCallback(near_heap_limit, this);
    isolate_->GetHeapStatistics(&heap);
    // What the stopped script left reachable (a global array) may fill it still.
    if (heap.used_heap_size() > old_generation_limit_ / 4 * 3) exhausted_ = true;
}

void ScriptWatch::watchdog() {
    std::unique_lock lock(mutex_);
    while (!quit_) {
        if (!running_ || stop_ != StopCause::None) {
            watchdog_parked_ = true;
            wake_.wait(lock);
            watchdog_parked_ = false;
            continue;
        }
        // Recomputed on every wake: the run in progress may be a newer one.
        Clock::time_point deadline = run_started_ + *limits_.run_time;
        if (Clock::now() >= deadline) {
            stop_ = StopCause::TimeLimit;
            isolate_->TerminateExecution();
            continue;
        }
        wake_.wait_until(lock, deadline);
    }
}

// --- ScriptRun ---

ScriptRun::ScriptRun(Runtime& runtime) : ScriptRun(runtime.impl()) {}

ScriptRun::ScriptRun(RuntimeImpl& runtime) : watch_(runtime.watch.get()) {
    if (!watch_) return;
    refused_ = watch_->enter();
    if (refused_) watch_ = nullptr;
}

std::optional<Error> ScriptRun::stopped() const {
    return watch_ ? watch_->stop_asked() : std::nullopt;
}

ScriptRun::~ScriptRun() {
    if (watch_) watch_->leave();
}

}  // namespace js_runtime
