/*
 * Sets up ICU, the V8 platform, the engine, the fatal hooks and curl once per process, however
 * many threads ask.
 */
#include "platform/js_runtime/src/platform.h"

#include <curl/curl.h>
#include <libplatform/libplatform.h>
#include <v8.h>

#include <memory>
#include <mutex>

#include "platform/js_runtime/src/fatal_errors.h"

namespace js_runtime {
namespace {
std::once_flag init_once;
std::unique_ptr<v8::Platform> the_platform;
}  // namespace

void initialize() {
    std::call_once(init_once, [] {
        v8::V8::InitializeICU();
        the_platform = v8::platform::NewDefaultPlatform();
        // V8 keeps this raw pointer, so `the_platform` must already own the object.
        v8::V8::InitializePlatform(the_platform.get());
        v8::V8::Initialize();
        install_process_fatal_hooks();
        curl_global_init(CURL_GLOBAL_DEFAULT);
    });
}

v8::Platform& platform() {
    return *the_platform;
}

}  // namespace js_runtime
