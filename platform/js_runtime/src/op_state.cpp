#include "platform/js_runtime/src/op_state.h"

#include <cstdio>
#include <cstdlib>

namespace js_runtime {

void OpState::set_slot(Key key, std::shared_ptr<void> value) {
    for (auto& [k, v] : slots_) {
        if (k == key) {
            // Release the old value only after the slot holds the new one: its
            // destructor may look at the state again.
            std::shared_ptr<void> old = std::exchange(v, std::move(value));
            return;
        }
    }
    slots_.emplace_back(key, std::move(value));
}

std::shared_ptr<void> OpState::take_slot(Key key) {
    for (auto it = slots_.begin(); it != slots_.end(); ++it) {
        if (it->first == key) {
            std::shared_ptr<void> value = std::move(it->second);
            slots_.erase(it);
            return value;
        }
    }
    return nullptr;
}

void OpState::missing() {
    std::fputs("js_runtime: OpState::get of a type that was never stored\n", stderr);
    std::abort();
}

}  // namespace js_runtime
