#pragma once
// Array buffer contents under a budget (internal). They live outside V8's heap,
// so its limit does not bound them: without a budget a script filling typed
// arrays takes the machine's memory until the system ends the process.

#include <v8.h>

#include <atomic>
#include <cstddef>
#include <memory>
#include <optional>
#include <string_view>

namespace js_runtime {

// Refuses an allocation that would take the live total past the budget; V8
// then collects and tries again, and failing that throws "RangeError: Array
// buffer allocation failed". Frees may come from V8's background threads.
class BudgetedAllocator final : public v8::ArrayBuffer::Allocator {
public:
    explicit BudgetedAllocator(std::optional<std::size_t> budget);

    void* Allocate(std::size_t length) override;
    void* AllocateUninitialized(std::size_t length) override;
    void Free(void* data, std::size_t length) override;
    void* Reallocate(void* data, std::size_t old_length, std::size_t new_length) override;

    bool fits(std::size_t length) const;

private:
    bool reserve(std::size_t length);

    const std::unique_ptr<v8::ArrayBuffer::Allocator> inner_;
    const std::optional<std::size_t> budget_;
    std::atomic<std::size_t> used_{0};
};

// A Uint8Array of a copy of `bytes`. V8's API ends the process when the
// allocator refuses, so a buffer past the budget is refused here first, as the
// RangeError V8 gives scripts (a thrown ScriptError).
v8::Local<v8::Uint8Array> make_byte_array(v8::Isolate* isolate, std::string_view bytes);

}  // namespace js_runtime
