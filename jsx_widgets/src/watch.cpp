/*
 * Carries change signals from one sender to its receivers through a shared version counter, which
 * each receiver compares with the version it saw last. A receiver blocked in changed() is woken by
 * the condition variable, one that polls with try_changed() by its registered callback. Callbacks
 * are collected under the mutex but run after its release, because they may call back into the
 * channel.
 */
#include "jsx_widgets/src/watch.h"

#include <utility>

namespace jsx_widgets::watch {

namespace {
void call_all(const std::vector<std::function<void()>>& wakes) {
    for (const auto& wake : wakes) wake();
}
}  // namespace

std::vector<std::function<void()>> detail::Shared::take_wakes() {
    std::vector<std::function<void()>> due;
    for (auto& [id, waker] : wakers) {
        if (!waker.armed) continue;
        waker.armed = false;
        // Copied, not moved: the waker stays registered and needs its callback when armed again.
        due.push_back(waker.wake);
    }
    return due;
}

Sender::Sender() : shared_(std::make_shared<detail::Shared>()) {}

Sender::~Sender() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(shared_->mutex);
        shared_->sender_alive = false;
        wakes = shared_->take_wakes();
    }
    shared_->changed.notify_all();
    call_all(wakes);
}

bool Sender::send() {
    std::vector<std::function<void()>> wakes;
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->receivers == 0) return false;
        ++shared_->version;
        wakes = shared_->take_wakes();
    }
    shared_->changed.notify_all();
    call_all(wakes);
    return true;
}

Receiver Sender::subscribe() const {
    std::lock_guard lock(shared_->mutex);
    ++shared_->receivers;
    // Read under the same lock as the count, so a send() after this is seen as a change:
    // subscribing at version 7 makes 8 the first news.
    return Receiver(shared_, shared_->next_receiver_id++, shared_->version);
}

std::size_t Sender::receiver_count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->receivers;
}

Receiver::Receiver(std::shared_ptr<detail::Shared> shared, std::uint64_t id, std::uint64_t seen)
    : shared_(std::move(shared)), id_(id), seen_(seen) {}

Receiver::Receiver(Receiver&& other) noexcept
    : shared_(std::move(other.shared_)), id_(other.id_), seen_(other.seen_), closed_(other.closed_) {}

Receiver::~Receiver() {
    // Null after a move; the new owner holds the registration, and counting down here too would
    // lower receivers twice.
    if (!shared_) return;
    std::function<void()> wake;
    std::lock_guard lock(shared_->mutex);
    --shared_->receivers;
    if (auto it = shared_->wakers.find(id_); it != shared_->wakers.end()) {
        wake = std::move(it->second.wake);  // destroyed after the lock is released
        shared_->wakers.erase(it);
    }
}

bool Receiver::changed() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] { return closed_ || shared_->version != seen_ || !shared_->sender_alive; });
    // An unseen version wins over a gone sender: with seen_ 3 and version 5 this call returns
    // true, the next one false.
    if (closed_ || shared_->version == seen_) return false;
    seen_ = shared_->version;
    return true;
}

bool Receiver::has_changed() const {
    std::lock_guard lock(shared_->mutex);
    return !closed_ && shared_->version != seen_;
}

bool Receiver::try_changed() {
    std::lock_guard lock(shared_->mutex);
    if (closed_ || shared_->version == seen_) {
        // Armed under the lock that covered the version check, so a send() cannot slip in between
        // and go without a wake-up.
        if (auto it = shared_->wakers.find(id_); it != shared_->wakers.end()) it->second.armed = true;
        return false;
    }
    seen_ = shared_->version;
    return true;
}

bool Receiver::finished() const {
    std::lock_guard lock(shared_->mutex);
    return closed_ || (!shared_->sender_alive && shared_->version == seen_);
}

void Receiver::set_wake(std::function<void()> wake) {
    std::unique_lock lock(shared_->mutex);
    auto& waker = shared_->wakers[id_];
    waker = {std::move(wake), true};
    std::function<void()> due;
    // A change or the sender's end from before the registration would otherwise bring no call.
    if (!closed_ && (shared_->version != seen_ || !shared_->sender_alive)) {
        waker.armed = false;
        due = waker.wake;
    }
    lock.unlock();
    if (due) due();
}

void Receiver::close() {
    // Outlives the lock, so whatever the callback captured is destroyed with the mutex free.
    std::function<void()> wake;
    {
        std::lock_guard lock(shared_->mutex);
        closed_ = true;
        if (auto it = shared_->wakers.find(id_); it != shared_->wakers.end()) {
            wake = std::move(it->second.wake);
            shared_->wakers.erase(it);
        }
    }
    shared_->changed.notify_all();
}

}  // namespace jsx_widgets::watch
