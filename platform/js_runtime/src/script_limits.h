#pragma once
// Bounds on a runtime's script code, and the handle that stops it from other
// threads. Kept apart from runtime.h so that an owner can hold them without
// the engine's headers.

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <thread>

namespace js_runtime {

// Bounds on a runtime's script code. A run is one stretch of script code from
// the owner into scripts and back: a script, a call, one timer callback, the
// microtasks of one turn, a module's top level.
struct ScriptLimits {
    // A run going on longer is terminated ("Script ran for more than 5 s and was
    // stopped"); no bound when empty.
    std::optional<std::chrono::milliseconds> run_time;
    // The isolate's heap limit: near it the run is terminated ("Script used more
    // than 256 MB of memory and was stopped") instead of the process aborting.
    // V8's own limit when empty.
    std::optional<std::size_t> heap_bytes;
};

class ScriptWatch;

// Stops a runtime's script code from any thread. Made by the owner and given in
// the options, so that it can be used before the runtime exists and across
// runtimes made one after another (it acts on the latest).
class ScriptInterrupt {
public:
    // Terminates the run in progress ("Script was interrupted"). Asked from the
    // runtime's own thread it does nothing: the code asking is the code running.
    void stop_current();
    // As `stop_current`, and every later run of every runtime it is given to is
    // refused: the owner is going away.
    void stop_all();
    bool stopped_all() const;

private:
    friend class ScriptWatch;
    mutable std::mutex mutex_;
    bool stopped_all_ = false;
    ScriptWatch* watch_ = nullptr;  // the runtime's, while it exists
    std::thread::id owner_;
};

}  // namespace js_runtime
