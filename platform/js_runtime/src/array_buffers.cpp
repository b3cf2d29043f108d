/*
 * Copies native bytes into a new Uint8Array, checking the budget first and forcing one garbage
 * collection before giving up.
 */
#include "platform/js_runtime/src/array_buffers.h"

#include <cstring>

#include "platform/js_runtime/src/convert.h"
#include "platform/js_runtime/src/runtime_impl.h"

namespace js_runtime {

v8::Local<v8::Uint8Array> make_byte_array(v8::Isolate* isolate, std::string_view bytes) {
    BudgetedAllocator& allocator = *RuntimeImpl::from(isolate).allocator;
    if (!allocator.fits(bytes.size())) {
        isolate->LowMemoryNotification();  // buffers no longer reachable give their room back
        if (!allocator.fits(bytes.size())) throw ScriptError(ErrorKind::RangeError, "Array buffer allocation failed");
    }
    auto buffer = v8::ArrayBuffer::New(isolate, bytes.size());
    // An empty view may hold a null pointer, which memcpy must not receive even for zero bytes.
    if (!bytes.empty()) std::memcpy(buffer->GetBackingStore()->Data(), bytes.data(), bytes.size());
    return v8::Uint8Array::New(buffer, 0, bytes.size());
}

}  // namespace js_runtime
