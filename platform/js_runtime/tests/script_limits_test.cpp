// Bounds on script code: a run that goes on too long, an interrupt from another
// thread, a run that allocates without end. Each is stopped with its message
// and the runtime goes on (or says it cannot).

#include <gtest/gtest.h>

#include <algorithm>
#include <future>
#include <thread>
#include <vector>

#include "platform/js_runtime/tests/runtime_fixture.h"
#include "test_support/src/log_capture.h"

using namespace js_runtime;
using js_runtime_test::drain;
using js_runtime_test::eval;
using js_runtime_test::make_runtime;
using tavrin_test::LogCapture;

namespace {

constexpr const char* kSpin = "for (;;) {}";

RuntimeOptions with_limits(ScriptLimits limits, std::shared_ptr<ScriptInterrupt> interrupt = nullptr) {
    RuntimeOptions options;
    options.limits = limits;
    options.interrupt = std::move(interrupt);
    return options;
}

// A script's outcome when run the given way: its value, or what stopped it.
std::string run_as(Runtime& rt, const std::string& how, const std::string& code) {
    if (how == "script") return eval(rt, code);
    if (how == "call") {
        Scope scope(rt);
        auto function = rt.evaluate("f.js", "() => { " + code + " }");
        if (!function) return "throws: " + function.error().message();
        auto called = rt.call(function->As<v8::Function>(), {});
        return called ? "returned" : "throws: " + called.error().message();
    }
    if (how == "module") {
        static int modules = 0;
        auto id = rt.load_main_module("file:///limits/main" + std::to_string(++modules) + ".js", code);
        if (!id) return "load failed: " + id.error().message();
        auto done = rt.evaluate_module_to_completion(*id);
        return done ? "evaluated" : "throws: " + done.error().message();
    }
    // Code that the event loop runs: its first error.
    eval(rt,
         how == "timer" ? "setTimeout(() => { " + code + " }, 0)" : "Promise.resolve().then(() => { " + code + " })");
    std::string error = drain(rt);
    return error.empty() ? "ran" : "throws: " + error;
}

TEST(ScriptLimits, ARunPastTheTimeLimitIsStoppedAndTheRuntimeGoesOn) {
    const std::string stopped = "throws: Script ran for more than 200 ms and was stopped";
    struct Case {
        const char* how;
        const char* finished;  // the outcome of a run that ends by itself
    };
    for (const Case& c : std::vector<Case>{
             {"script", "1"}, {"call", "returned"}, {"module", "evaluated"}, {"timer", "ran"}, {"microtask", "ran"}}) {
        SCOPED_TRACE(c.how);
        auto rt = make_runtime(with_limits({.run_time = std::chrono::milliseconds(200)}));
        ASSERT_TRUE(rt);
        EXPECT_EQ(run_as(*rt, c.how, kSpin), stopped);
        // The next run, of the same kind, has its own time.
        EXPECT_EQ(run_as(*rt, c.how, "globalThis.after = (globalThis.after || 0) + 1"), c.finished);
        EXPECT_EQ(eval(*rt, "after"), "1");
    }
    // Whole seconds read as seconds.
    auto rt = make_runtime(with_limits({.run_time = std::chrono::seconds(1)}));
    ASSERT_TRUE(rt);
    EXPECT_EQ(eval(*rt, kSpin), "throws: Script ran for more than 1 s and was stopped");
}

TEST(ScriptLimits, AnInterruptStopsTheRunningScriptFromAnotherThread) {
    auto interrupt = std::make_shared<ScriptInterrupt>();
    RuntimeOptions options = with_limits({}, interrupt);  // no time limit: only the interrupt can end it
    std::promise<void> spinning;
    options.console = [&](ConsoleLevel, const std::string& text) {
        if (text == "own thread") interrupt->stop_current();  // asked from inside: the caller goes on
        if (text == "spinning") spinning.set_value();
    };
    auto rt = make_runtime(std::move(options));
    ASSERT_TRUE(rt);
    EXPECT_EQ(eval(*rt, "console.log('own thread'); 'went on'"), "went on");

    std::thread other([&] {
        spinning.get_future().wait();
        interrupt->stop_current();
    });
    EXPECT_EQ(eval(*rt, "console.log('spinning'); for (;;) {}"), "throws: Script was interrupted");
    other.join();
    EXPECT_EQ(eval(*rt, "1 + 1"), "2");

    // For good: later runs, and a new runtime given the same interrupt, are refused.
    std::thread([&] { interrupt->stop_all(); }).join();
    EXPECT_EQ(eval(*rt, "1 + 1"), "throws: Script was interrupted");
    auto next = make_runtime(with_limits({}, interrupt));
    ASSERT_TRUE(next);
    EXPECT_EQ(eval(*next, "1 + 1"), "throws: Script was interrupted");
}

TEST(ScriptLimits, ARunAtTheHeapLimitIsStoppedAndAFullHeapRefusesLaterRuns) {
    const std::string grow = "for (;;) a.push(new Array(1e6).fill(1.5))";
    const std::string stopped = "throws: Script used more than 64 MB of memory and was stopped";
    struct Case {
        const char* name;
        std::string code;
        bool keeps_the_memory;
    };
    std::vector<Case> cases = {
        {"what it allocated goes with it", "(() => { const a = []; " + grow + " })()", false},
        {"a global keeps it all", "var a = []; " + grow, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto rt = make_runtime(with_limits({.heap_bytes = std::size_t{64} << 20}));
        ASSERT_TRUE(rt);
        EXPECT_EQ(eval(*rt, c.code), stopped);
        EXPECT_EQ(rt->exhausted(), c.keeps_the_memory);
        EXPECT_EQ(eval(*rt, "1 + 1"),
                  c.keeps_the_memory ? "throws: Script memory is still full after a script was stopped" : "2");
    }
}

TEST(ScriptLimits, ArrayBufferContentsHaveABudgetAsLargeAsTheHeap) {
    // They live outside the heap: without a budget they would take the machine's memory.
    auto rt = make_runtime(with_limits({.heap_bytes = std::size_t{64} << 20}));
    ASSERT_TRUE(rt);
    EXPECT_EQ(eval(*rt,
                   "const kept = [];"
                   "try { for (let i = 0; i < 64; ++i) kept.push(new Uint8Array(1 << 24).fill(1)); }"
                   "catch (e) { `${kept.length <= 4} ${e}` }"),
              "true RangeError: Array buffer allocation failed");
    // Buffers made by the runtime's own interfaces as well.
    EXPECT_EQ(eval(*rt, "try { new TextEncoder().encode('x') } catch (e) { String(e) }"),
              "RangeError: Array buffer allocation failed");
    // The room comes back once they are gone.
    EXPECT_EQ(eval(*rt, "kept.length = 0; new TextEncoder().encode('x').length + new Uint8Array(1 << 25).length"),
              "33554433");
}

// The largest the heap was before any collection while it is watched.
class PeakHeap {
public:
    explicit PeakHeap(Runtime& rt) : isolate_(rt.isolate()) {
        isolate_->AddGCPrologueCallback(before_collection, this);
    }
    ~PeakHeap() { isolate_->RemoveGCPrologueCallback(before_collection, this); }
    std::size_t bytes() const { return bytes_; }

private:
    static void before_collection(v8::Isolate* isolate, v8::GCType, v8::GCCallbackFlags, void* data) {
        v8::HeapStatistics heap;
        isolate->GetHeapStatistics(&heap);
        auto& self = *static_cast<PeakHeap*>(data);
        self.bytes_ = std::max(self.bytes_, heap.total_heap_size());
    }
    v8::Isolate* isolate_;
    std::size_t bytes_ = 0;
};

TEST(ScriptLimits, OneBuiltInCallFarPastTheHeapLimitIsStoppedBelowTheCeiling) {
    // One call adds several times the limit before script code runs again and
    // the stop takes effect: the process goes on, the heap stays below the
    // ceiling, and the run is reported stopped even where its code finished.
    constexpr std::size_t kHeap = std::size_t{64} << 20;
    const std::string stopped = "throws: Script used more than 64 MB of memory and was stopped";
    for (const char* code : {
             "Object.keys('x'.repeat(1 << 21)); 'finished'",
             "for (const key in 'x'.repeat(1 << 21)) {} 'finished'",
             "Object.keys(new Array(1 << 22).fill(0)); 'finished'",
         }) {
        SCOPED_TRACE(code);
        auto rt = make_runtime(with_limits({.heap_bytes = kHeap}));
        ASSERT_TRUE(rt);
        PeakHeap peak(*rt);
        EXPECT_EQ(eval(*rt, code), stopped);
        EXPECT_GT(peak.bytes(), kHeap);
        EXPECT_LT(peak.bytes(), kHeap * 4);  // the ceiling
        EXPECT_FALSE(rt->exhausted());
        EXPECT_EQ(eval(*rt, "1 + 1"), "2");
    }
}

TEST(ScriptLimits, PastTheCeilingTheCallIsGivenTheMemoryAndTheLogSaysHowFarItWent) {
    // The entries of a long string: about 40 times its length in one call.
    // Refusing would end the process, so it gets the memory and is stopped after.
    LogCapture capture;
    auto rt = make_runtime(with_limits({.heap_bytes = std::size_t{32} << 20}));
    ASSERT_TRUE(rt);
    EXPECT_EQ(eval(*rt, "Object.entries('x'.repeat(1 << 20)); 'finished'"),
              "throws: Script used more than 32 MB of memory and was stopped");
    EXPECT_EQ(eval(*rt, "1 + 1"), "2");
    std::vector<std::string> said;
    for (const auto& record : capture.records())
        if (record.level == "error" && record.message.find("past its ceiling of 128 MB") != std::string::npos)
            said.push_back(record.message);
    EXPECT_EQ(said.size(), 1u);
}

}  // namespace
