#pragma once
// Helpers for tests that run a real runtime.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/js_runtime/src/runtime.h"

namespace js_runtime_test {

inline std::unique_ptr<js_runtime::Runtime> make_runtime(js_runtime::RuntimeOptions options = {}) {
    auto runtime = js_runtime::Runtime::create(std::move(options));
    if (!runtime) ADD_FAILURE() << runtime.error().detailed();
    return runtime ? std::move(*runtime) : nullptr;
}

// The completion value of `code` as a string, or "throws: " and the exception's message.
inline std::string eval(js_runtime::Runtime& runtime, const std::string& code) {
    js_runtime::Scope scope(runtime);
    auto value = runtime.evaluate("test.js", code);
    if (!value) return "throws: " + value.error().message();
    return js_runtime::to_string(scope.isolate(), scope.context(), *value);
}

// Polls until the loop is ready; the first loop error, or "" when none.
inline std::string drain(js_runtime::Runtime& runtime) {
    auto done = runtime.run_event_loop();
    return done ? "" : done.error().message();
}

}  // namespace js_runtime_test
