#pragma once
// The per-runtime store of native values keyed by their type, at most one value
// per type. Ops reach it through their call (`OpCall::state()`), the embedder
// through `Runtime::op_state()`; both are on the runtime's own thread.
//
// Each value lives in its own heap box, so a reference from `get<T>()` stays
// valid while other types are added. A value replaced or taken while an op still
// works with it would leave that op a dangling reference: an op that may run
// script code between reading a value and using it (a converter calling a
// script's `toString`, a callback) should convert its arguments first, or hold
// the value through `share<T>()`, which keeps the old value alive on its own.

#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace js_runtime {

class OpState {
public:
    // Stores `value` under its type, replacing (and releasing) any value stored before.
    template <typename T>
    T& put(T value) {
        auto box = std::make_shared<T>(std::move(value));
        T& ref = *box;
        set_slot(key<T>(), std::move(box));
        return ref;
    }

    template <typename T>
    bool has() const {
        return find(key<T>()) != nullptr;
    }

    // The value of type T, or nullptr when none is stored.
    template <typename T>
    T* try_get() const {
        const std::shared_ptr<void>* slot = find(key<T>());
        return slot ? static_cast<T*>(slot->get()) : nullptr;
    }

    // The value of type T; storing it is the caller's invariant (aborts otherwise).
    template <typename T>
    T& get() const {
        T* value = try_get<T>();
        if (!value) missing();
        return *value;
    }

    // A shared hold on the value of type T (empty when none): it survives a
    // later `put` or `take` of that type.
    template <typename T>
    std::shared_ptr<T> share() const {
        const std::shared_ptr<void>* slot = find(key<T>());
        return slot ? std::static_pointer_cast<T>(*slot) : nullptr;
    }

    // Removes the value of type T and returns it.
    template <typename T>
    std::optional<T> take() {
        std::shared_ptr<void> box = take_slot(key<T>());
        if (!box) return std::nullopt;
        return std::optional<T>(std::move(*static_cast<T*>(box.get())));
    }

    std::size_t size() const { return slots_.size(); }

private:
    using Key = const void*;
    template <typename T>
    static Key key() {
        static const char tag = 0;
        return &tag;
    }

    const std::shared_ptr<void>* find(Key key) const {
        for (const auto& [k, v] : slots_)
            if (k == key) return &v;
        return nullptr;
    }
    void set_slot(Key key, std::shared_ptr<void> value);
    std::shared_ptr<void> take_slot(Key key);
    [[noreturn]] static void missing();

    // Few values per runtime: a flat list beats hashing.
    std::vector<std::pair<Key, std::shared_ptr<void>>> slots_;
};

}  // namespace js_runtime
