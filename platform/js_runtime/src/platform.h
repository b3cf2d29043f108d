#pragma once
// Process-wide set-up of the JavaScript engine: call `initialize()` once, before
// any runtime exists (further calls do nothing). The platform stays for the
// life of the process.

namespace v8 {
class Platform;
}

namespace js_runtime {

void initialize();
// The process's V8 platform (after `initialize()`).
v8::Platform& platform();

}  // namespace js_runtime
