// Built without RTTI, as V8 is: the allocator derives from one of its classes.

#include <algorithm>

#include "platform/js_runtime/src/array_buffers.h"

namespace js_runtime {

BudgetedAllocator::BudgetedAllocator(std::optional<std::size_t> budget)
    : inner_(v8::ArrayBuffer::Allocator::NewDefaultAllocator()), budget_(budget) {}

// Only a snapshot: it reserves nothing, so another thread may take the room before an allocation
// follows. The min keeps the unsigned subtraction from wrapping; with a budget of 100 and 30 used,
// 70 fits and 71 does not.
bool BudgetedAllocator::fits(std::size_t length) const {
    return !budget_ || length <= *budget_ - std::min(*budget_, used_.load(std::memory_order_relaxed));
}

bool BudgetedAllocator::reserve(std::size_t length) {
    std::size_t used = used_.load(std::memory_order_relaxed);
    do {
        // Testing length first keeps the subtraction from wrapping, and no sum is formed that
        // could overflow. When another thread changes the total, the failed exchange reloads
        // `used` and the check runs again.
        if (budget_ && (length > *budget_ || used > *budget_ - length)) return false;
    } while (!used_.compare_exchange_weak(used, used + length, std::memory_order_relaxed));
    return true;
}

void* BudgetedAllocator::Allocate(std::size_t length) {
    if (!reserve(length)) return nullptr;
    void* data = inner_->Allocate(length);
    // The room was reserved before the attempt, so a failure must hand it back.
    if (!data) used_.fetch_sub(length, std::memory_order_relaxed);
    return data;
}

void* BudgetedAllocator::AllocateUninitialized(std::size_t length) {
    if (!reserve(length)) return nullptr;
    void* data = inner_->AllocateUninitialized(length);
    if (!data) used_.fetch_sub(length, std::memory_order_relaxed);
    return data;
}

void BudgetedAllocator::Free(void* data, std::size_t length) {
    inner_->Free(data, length);
    used_.fetch_sub(length, std::memory_order_relaxed);
}

// Growth reserves just the difference beforehand, and shrinking releases it only after success, so
// a failed call leaves the total unchanged.
void* BudgetedAllocator::Reallocate(void* data, std::size_t old_length, std::size_t new_length) {
    if (new_length > old_length && !reserve(new_length - old_length)) return nullptr;
    void* moved = inner_->Reallocate(data, old_length, new_length);
    if (!moved && new_length > old_length) used_.fetch_sub(new_length - old_length, std::memory_order_relaxed);
    if (moved && new_length < old_length) used_.fetch_sub(old_length - new_length, std::memory_order_relaxed);
    return moved;
}

}  // namespace js_runtime
