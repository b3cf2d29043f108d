#include "platform/js_runtime/src/fatal_errors.h"

#include <v8.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "platform/logging/src/logging.h"

// Exported by the engine's library though missing from its public headers: its
// one hook on the path of its internal fatal checks, called just before it
// aborts.
namespace v8::base {
void SetPrintStackTrace(void (*print_stack_trace)());
}

namespace js_runtime {
namespace {

constexpr const char* kLogTarget = "js_runtime::fatal";

std::atomic<bool> reported{false};

// Logs the cause once (the first of several failing threads wins) and says it
// on standard error too. The process ends right after: nothing here may throw.
void report(std::string_view cause) noexcept {
    if (reported.exchange(true)) return;
    try {
        std::string line = "The script engine failed fatally (" + std::string(cause) + ") and the application must end";
        TLOG_ERROR(kLogTarget, "{}", line);
        platform::logging::flush();
        std::fprintf(stderr, "\n%s\n", line.c_str());
        std::fflush(stderr);
    } catch (...) {}
}

void on_oom(const char* location, bool is_heap_oom) {
    std::string cause = std::string(is_heap_oom ? "out of script memory" : "out of memory") + " in " +
                        (location ? location : "an unknown place");
    report(cause);
    std::abort();  // the engine gives up on its own if the handler returns, with a less useful message
}

void on_fatal(const char* location, const char* message) {
    std::string cause = std::string(location ? location : "an unknown place") + ": " + (message ? message : "");
    report(cause);
    std::abort();  // returning would let the engine go on with a dead isolate
}

// The engine's fatal checks format their message into a marked block on their
// own frame, for crash dumps: 0xdecade10, 512 bytes of text, 0xdecade11.
// It is found a few hundred bytes above the hook's frame.
std::string failure_message_near(const void* frame) {
    constexpr std::uintptr_t kStart = 0xdecade10, kEnd = 0xdecade11;
    constexpr std::size_t kText = 512, kSearch = 4096;
    auto* words = static_cast<const std::uintptr_t*>(frame);
    for (std::size_t i = 0; i < kSearch / sizeof(std::uintptr_t); ++i) {
        if (words[i] != kStart || words[i + 1 + kText / sizeof(std::uintptr_t)] != kEnd) continue;
        auto* text = reinterpret_cast<const char*>(words + i + 1);
        return std::string(text, strnlen(text, kText));
    }
    return {};
}

[[gnu::noinline]] void on_fatal_check() {
    std::string message = failure_message_near(__builtin_frame_address(0));
    report(message.empty() ? "an internal check failed; see standard error" : message);
}

}  // namespace

void install_process_fatal_hooks() {
    v8::V8::SetFatalMemoryErrorCallback(on_oom);
    v8::base::SetPrintStackTrace(on_fatal_check);
}

void install_fatal_handlers(v8::Isolate* isolate) {
    isolate->SetOOMErrorHandler(on_oom);
    isolate->SetFatalErrorHandler(on_fatal);
}

}  // namespace js_runtime
