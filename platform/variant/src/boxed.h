#pragma once
// A value kept on the heap, so that a large, rarely used alternative costs a
// variant one pointer instead of making every value of it large. Copies copy
// the value; a moved-from box holds nothing.
//
//   struct Add { Boxed<Definition> definition; };
//   Add add{definition};            // boxed implicitly
//   use(add.definition->name, *add.definition);

#include <memory>
#include <utility>

namespace platform::variant {

template <typename T>
class Boxed {
public:
    Boxed(T value) : value_(std::make_unique<T>(std::move(value))) {}
    Boxed(const Boxed& other) : value_(std::make_unique<T>(*other)) {}
    Boxed(Boxed&&) noexcept = default;
    Boxed& operator=(Boxed other) noexcept {
        value_.swap(other.value_);
        return *this;
    }
    ~Boxed() = default;

    T& operator*() { return *value_; }
    const T& operator*() const { return *value_; }
    T* operator->() { return value_.get(); }
    const T* operator->() const { return value_.get(); }

private:
    std::unique_ptr<T> value_;
};

}  // namespace platform::variant
