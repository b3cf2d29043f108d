#pragma once
// Channels between threads.
//
// `unbounded_channel`: many senders on any thread, one receiver that awaits on an
// asio executor. A send never waits; it fails (and gives the value back) only when
// the receiver is gone.
//
// `bounded_channel`: many senders that await on an asio executor while the channel
// is full (it holds `capacity` values, or values of a given total weight), one
// receiver that takes values with a blocking call (a worker thread), or without
// blocking, told by a wake-up callback when to look (a UI thread).
// Nothing is dropped: a waiting sender's value goes into the channel, in the order
// the senders started waiting, as soon as there is room. Once the receiver is gone
// every send, waiting or new, fails at once with its value given back.
//
// A sender that waits keeps its executor's io_context running (it counts as work).

#include <asio.hpp>

#include "core/src/session/channel_ends.h"

namespace tavrin_core::session::channel {

namespace detail {

// Wraps a completion handler so that calling the wrapper (from any thread) runs the
// handler on its own executor; until then the handler's executor counts as busy.
template <typename... Args, typename Handler>
std::move_only_function<void(Args...)> posting_completion(Handler handler) {
    auto work = asio::make_work_guard(asio::get_associated_executor(handler));
    return [handler = std::move(handler), work = std::move(work)](Args... args) mutable {
        auto executor = work.get_executor();
        asio::post(executor, [handler = std::move(handler), ... args = std::move(args)]() mutable {
            std::move(handler)(std::move(args)...);
        });
        work.reset();
    };
}

// Under `state->mutex`: lets per-operation cancellation complete the wait
// `state->*wait` armed as `serial` with `asio::error::operation_aborted`,
// unless another wait has taken its place.
template <typename State, typename Slot>
void abort_on_cancel(Slot& slot, const std::shared_ptr<State>& state, PendingWait State::*wait, uint64_t serial) {
    if (!slot.is_connected()) return;
    slot.assign([weak = std::weak_ptr(state), wait, serial](asio::cancellation_type) {
        auto state = weak.lock();
        if (!state) return;
        std::unique_lock lock(state->mutex);
        PendingWait& pending = (*state).*wait;
        if (!pending || pending.serial != serial) return;
        auto aborted = pending.take();
        lock.unlock();
        aborted(asio::error::operation_aborted);
    });
}

struct SenderAccess {
    template <typename T>
    static const std::shared_ptr<UnboundedState<T>>& state(const UnboundedSender<T>& sender) {
        return sender.state_.shared();
    }
};

}  // namespace detail

template <typename T>
class UnboundedReceiver {
public:
    UnboundedReceiver(UnboundedReceiver&&) noexcept = default;
    UnboundedReceiver& operator=(UnboundedReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    UnboundedReceiver(const UnboundedReceiver&) = delete;
    UnboundedReceiver& operator=(const UnboundedReceiver&) = delete;
    ~UnboundedReceiver() { close(); }

    // The next value, if one is queued.
    std::optional<T> try_recv() { return state_->pop(); }

    // The next value; nothing once every sender is gone and the queue is empty.
    asio::awaitable<std::optional<T>> recv() {
        for (;;) {
            if (auto value = state_->pop()) co_return value;
            {
                std::lock_guard lock(state_->mutex);
                if (state_->empty_locked() && state_->senders == 0) co_return std::nullopt;
            }
            co_await async_wait(asio::use_awaitable);
        }
    }

    // Completes when a value is queued or every sender is gone; takes nothing, so a
    // cancelled wait (e.g. the losing side of `||`) loses no value. Per-operation
    // cancellation completes it with `asio::error::operation_aborted`.
    template <typename CompletionToken>
    auto async_wait(CompletionToken&& token) {
        return asio::async_initiate<CompletionToken, void(std::error_code)>(
            [state = state_](auto handler) {
                auto slot = asio::get_associated_cancellation_slot(handler);
                std::unique_lock lock(state->mutex);
                auto complete = detail::posting_completion<std::error_code>(std::move(handler));
                if (!state->batch_empty() || !state->empty_locked() || state->senders == 0) {
                    lock.unlock();
                    complete(std::error_code{});
                    return;
                }
                uint64_t serial = state->waiter.arm(std::move(complete));
                detail::abort_on_cancel(slot, state, &detail::UnboundedState<T>::waiter, serial);
            },
            token);
    }

    // Appends every value queued now to `into`, in the order `try_recv`
    // would give them; the list a busy queue fills is handed over whole.
    void try_recv_all(std::vector<T>& into) { state_->pop_all(into); }

    // The oldest value that overtakes the queue, if one is waiting.
    std::optional<T> try_recv_urgent() { return state_->pop_urgent(); }
    bool has_urgent() const { return state_->has_urgent.load(std::memory_order_acquire); }

    size_t len() const { return state_->length.load(std::memory_order_relaxed); }

private:
    template <typename U>
    friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> unbounded_channel();

    explicit UnboundedReceiver(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}

    void close() {
        if (!state_) return;
        std::vector<T> dropped;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
            state_->urgent.clear();
        }
        state_->batch.clear();
        state_->length.store(0);
        state_->wake_room_waiter_if_room();  // a sender waiting for room stops waiting
        state_.reset();
    }

    std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <typename T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded_channel() {
    auto state = std::make_shared<detail::UnboundedState<T>>();
    return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

// Completes once at most `limit` values wait in `sender`'s channel, or its
// receiver is gone: a producer that must not run ahead of the receiver (the
// connection reading the socket) awaits it and sends again. The channel holds
// one such wait: a new one completes the one before it, which looks again.
// Per-operation cancellation completes it with `asio::error::operation_aborted`.
template <typename T, typename CompletionToken>
auto wait_for_room(const UnboundedSender<T>& sender, size_t limit, CompletionToken&& token) {
    return asio::async_initiate<CompletionToken, void(std::error_code)>(
        [state = detail::SenderAccess::state(sender), limit](auto handler) {
            auto slot = asio::get_associated_cancellation_slot(handler);
            auto complete = detail::posting_completion<std::error_code>(std::move(handler));
            uint64_t serial = state->wait_for_room(limit, std::move(complete));
            // The slot is set under the lock, as for the receiver's wait, so a
            // cancellation never meets a half-made wait.
            std::lock_guard lock(state->mutex);
            detail::abort_on_cancel(slot, state, &detail::UnboundedState<T>::room_waiter, serial);
        },
        token);
}

template <typename T>
class BoundedSender {
public:
    // Queues the value, first waiting (on the calling coroutine's executor) until
    // the channel has room. Fails at once, never waiting, when the receiver is gone.
    asio::awaitable<SendResult<T>> send(T value) const {
        if (auto sent = try_push(value); sent != Pushed::Full) {
            if (sent == Pushed::Yes) co_return SendResult<T>{};
            co_return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
        }
        // Only trivially destructible captures here: GCC 12 may destroy temporaries
        // of a co_await expression twice.
        co_return co_await asio::async_initiate<decltype(asio::use_awaitable), void(SendResult<T>)>(
            [self = this, &value](auto handler) {
                auto complete = detail::posting_completion<SendResult<T>>(std::move(handler));
                detail::BoundedState<T>* state = self->state_.get();
                std::unique_lock lock(state->mutex);
                if (!state->receiver_alive) {
                    lock.unlock();
                    complete(std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)}));
                } else if (state->waiting.empty() && state->has_room()) {
                    state->push_and_notify(std::move(value), lock);
                    complete(SendResult<T>{});
                } else {
                    state->waiting.push_back({std::move(value), std::move(complete)});
                }
            },
            asio::use_awaitable);
    }

    // Queues the value only if there is room now.
    SendResult<T> try_send(T value) const {
        switch (try_push(value)) {
            case Pushed::Yes: return {};
            case Pushed::Full: return std::unexpected(SendError<T>{SendErrorKind::Full, std::move(value)});
            case Pushed::Disconnected: break;
        }
        return std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(value)});
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    template <typename U>
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded_channel(size_t capacity, WeightLimit<U> weight);

    enum class Pushed { Yes, Full, Disconnected };

    explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}

    // Moves from `value` only when it was queued.
    Pushed try_push(T& value) const {
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) return Pushed::Disconnected;
        if (!state_->waiting.empty() || !state_->has_room()) return Pushed::Full;
        state_->push_and_notify(std::move(value), lock);
        return Pushed::Yes;
    }

    detail::SenderHandle<detail::BoundedState<T>> state_;
};

template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(size_t capacity, WeightLimit<T> weight) {
    auto state = std::make_shared<detail::BoundedState<T>>(capacity, weight);
    return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace tavrin_core::session::channel
