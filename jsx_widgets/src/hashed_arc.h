#pragma once
// A shared pointer that is hashed and compared by the address it points to, so the
// object itself can serve as an identity (two copies are equal, two objects never).

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>

namespace jsx_widgets::hashed_arc {

template <class T>
class HashedArc {
public:
    explicit HashedArc(std::shared_ptr<T> ptr) : ptr_(std::move(ptr)) {}

    T& operator*() const { return *ptr_; }
    T* operator->() const { return ptr_.get(); }
    T* get() const { return ptr_.get(); }
    const std::shared_ptr<T>& shared() const { return ptr_; }

    friend bool operator==(const HashedArc& a, const HashedArc& b) { return a.ptr_.get() == b.ptr_.get(); }

private:
    std::shared_ptr<T> ptr_;
};

}  // namespace jsx_widgets::hashed_arc

template <class T>
struct std::hash<jsx_widgets::hashed_arc::HashedArc<T>> {
    std::size_t operator()(const jsx_widgets::hashed_arc::HashedArc<T>& arc) const noexcept {
        return std::hash<const void*>{}(arc.get());
    }
};
