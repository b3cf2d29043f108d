#pragma once
// V8 ends the process on errors no script can catch (a table or array past its
// largest size, memory it cannot get, misuse of its API). These hooks log one
// error naming the cause through the logging facade, and flush it, first
// (internal).

namespace v8 {
class Isolate;
}

namespace js_runtime {

// Once per process, with the V8 platform.
void install_process_fatal_hooks();
// On every isolate, once made.
void install_fatal_handlers(v8::Isolate* isolate);

}  // namespace js_runtime
