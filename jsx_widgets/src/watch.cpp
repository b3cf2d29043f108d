#include "jsx_widgets/src/watch.h"

#include <utility>

namespace jsx_widgets::watch {

Sender::Sender() : shared_(std::make_shared<detail::Shared>()) {}

Sender::~Sender() {
    {
        std::lock_guard lock(shared_->mutex);
        shared_->sender_alive = false;
    }
    shared_->changed.notify_all();
}

bool Sender::send() {
    {
        std::lock_guard lock(shared_->mutex);
        if (shared_->receivers == 0) return false;
        ++shared_->version;
    }
    shared_->changed.notify_all();
    return true;
}

Receiver Sender::subscribe() const {
    std::lock_guard lock(shared_->mutex);
    ++shared_->receivers;
    return Receiver(shared_, shared_->version);
}

std::size_t Sender::receiver_count() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->receivers;
}

Receiver::Receiver(std::shared_ptr<detail::Shared> shared, std::uint64_t seen)
    : shared_(std::move(shared)), seen_(seen) {}

Receiver::Receiver(Receiver&& other) noexcept
    : shared_(std::move(other.shared_)), seen_(other.seen_), closed_(other.closed_) {}

Receiver::~Receiver() {
    if (!shared_) return;
    std::lock_guard lock(shared_->mutex);
    --shared_->receivers;
}

bool Receiver::changed() {
    std::unique_lock lock(shared_->mutex);
    shared_->changed.wait(lock, [&] {
        return closed_ || shared_->version != seen_ || !shared_->sender_alive;
    });
    if (closed_ || shared_->version == seen_) return false;
    seen_ = shared_->version;
    return true;
}

bool Receiver::has_changed() const {
    std::lock_guard lock(shared_->mutex);
    return !closed_ && shared_->version != seen_;
}

void Receiver::close() {
    {
        std::lock_guard lock(shared_->mutex);
        closed_ = true;
    }
    shared_->changed.notify_all();
}

}  // namespace jsx_widgets::watch
