#pragma once
// A persistent handle that may outlive its isolate.
//
// `v8::Global` must be reset while its isolate lives: destroying one after the
// isolate was disposed touches freed memory. `Persistent<T>` watches the
// runtime's life token and, once the isolate is gone, drops the handle without
// touching V8 (the handle's slot went away with the isolate). Use it for every
// handle the embedder keeps beyond one call: compiled scripts, stored functions.
// Only the runtime's own thread may create, use or destroy one.

#include <v8.h>

#include <memory>
#include <new>
#include <utility>

namespace js_runtime {

// Held by the runtime; expires when its isolate is disposed.
struct IsolateLife {
    v8::Isolate* isolate;
};

template <typename T>
class Persistent {
public:
    Persistent() = default;
    Persistent(std::weak_ptr<IsolateLife> life, v8::Isolate* isolate, v8::Local<T> value) : life_(std::move(life)) {
        new (&storage_.global) v8::Global<T>(isolate, value);
        engaged_ = true;
    }
    Persistent(Persistent&& other) noexcept { move_from(other); }
    Persistent& operator=(Persistent&& other) noexcept {
        if (this != &other) {
            reset();
            move_from(other);
        }
        return *this;
    }
    Persistent(const Persistent&) = delete;
    Persistent& operator=(const Persistent&) = delete;
    ~Persistent() { reset(); }

    bool empty() const { return !engaged_ || life_.expired(); }
    // The handle in the current handle scope; empty when the isolate is gone.
    v8::Local<T> get(v8::Isolate* isolate) const {
        if (empty()) return {};
        return storage_.global.Get(isolate);
    }

    void reset() {
        if (!engaged_) return;
        engaged_ = false;
        if (life_.expired()) return;  // the slot died with the isolate: do not touch it
        storage_.global.~Global<T>();
    }

private:
    void move_from(Persistent& other) {
        life_ = std::move(other.life_);
        if (!other.engaged_) return;
        other.engaged_ = false;
        if (life_.expired()) return;  // nothing left to move
        new (&storage_.global) v8::Global<T>(std::move(other.storage_.global));
        other.storage_.global.~Global<T>();
        engaged_ = true;
    }

    union Storage {
        Storage() {}
        ~Storage() {}
        v8::Global<T> global;
    } storage_;
    bool engaged_ = false;
    std::weak_ptr<IsolateLife> life_;
};

}  // namespace js_runtime
