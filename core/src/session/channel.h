#pragma once
// Channels between threads.
//
// `unbounded_channel`: many senders on any thread, one receiver that awaits on an
// asio executor. A send never waits; it fails (and gives the value back) only when
// the receiver is gone.
//
// `bounded_channel`: many senders that await on an asio executor while the channel
// is full, one receiver that takes values with a blocking call (a worker thread),
// or without blocking, told by a wake-up callback when to look (a UI thread).
// Nothing is dropped: a waiting sender's value goes into the channel, in the order
// the senders started waiting, as soon as there is room. Once the receiver is gone
// every send, waiting or new, fails at once with its value given back.
//
// A sender that waits keeps its executor's io_context running (it counts as work).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include <asio.hpp>

namespace tavrin_core::session::channel {

enum class SendErrorKind {
    Closed,        // unbounded channel: the receiver is gone
    Full,          // bounded channel, `try_send` only: no room now
    Disconnected,  // bounded channel: the receiver is gone
};

// A failed send, with the value that could not be sent.
template <typename T>
struct SendError {
    SendErrorKind kind;
    T value;

    std::string_view message() const {
        switch (kind) {
            case SendErrorKind::Closed: return "channel closed";
            case SendErrorKind::Full: return "Full";
            case SendErrorKind::Disconnected: break;
        }
        return "Disconnected";
    }
};

template <typename T>
using SendResult = std::expected<void, SendError<T>>;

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

// A counted reference to a channel's state held by a sender: the state learns when
// its senders come and go (`add_sender`, `remove_sender`).
template <typename State>
class SenderHandle {
public:
    explicit SenderHandle(std::shared_ptr<State> state) : state_(std::move(state)) { state_->add_sender(); }
    SenderHandle(const SenderHandle& other) : state_(other.state_) {
        if (state_) state_->add_sender();
    }
    SenderHandle(SenderHandle&&) noexcept = default;
    SenderHandle& operator=(SenderHandle other) noexcept {
        std::swap(state_, other.state_);
        return *this;
    }
    ~SenderHandle() {
        if (state_) state_->remove_sender();
    }

    State* get() const { return state_.get(); }
    State* operator->() const { return state_.get(); }
    bool operator==(const SenderHandle&) const = default;

private:
    std::shared_ptr<State> state_;
};

template <typename T>
struct UnboundedState {
    std::mutex mutex;
    // Senders append here; the receiver swaps the whole list out when its batch is
    // used up, so that a busy queue allocates nothing once its lists have grown.
    std::vector<T> queue;
    size_t senders = 0;
    bool receiver_alive = true;
    // The receiver waiting for a value or for the last sender to go.
    std::move_only_function<void(std::error_code)> waiter;
    uint64_t waiter_serial = 0;

    // The receiver's own: values taken from `queue`, handed out from `next` on.
    std::vector<T> batch;
    size_t next = 0;

    // Takes the waiter out, to be completed after the lock is released.
    std::move_only_function<void(std::error_code)> take_waiter() {
        std::move_only_function<void(std::error_code)> w;
        if (waiter) {
            w = std::move(waiter);
            waiter = nullptr;
        }
        return w;
    }

    void add_sender() {
        std::lock_guard lock(mutex);
        ++senders;
    }
    // The last sender going ends a waiting receive.
    void remove_sender() {
        std::unique_lock lock(mutex);
        std::move_only_function<void(std::error_code)> w;
        if (--senders == 0) w = take_waiter();
        lock.unlock();
        if (w) w(std::error_code{});
    }

    bool batch_empty() const { return next == batch.size(); }

    // Receiver only: the next value, refilling the batch from `queue` if needed.
    std::optional<T> pop() {
        if (batch_empty()) {
            batch.clear();
            next = 0;
            std::lock_guard lock(mutex);
            batch.swap(queue);
        }
        if (batch_empty()) return std::nullopt;
        return std::move(batch[next++]);
    }
};

template <typename T>
struct BoundedState {
    struct WaitingSend {
        T value;
        std::move_only_function<void(SendResult<T>)> complete;
    };

    explicit BoundedState(size_t capacity) : capacity(capacity) {}

    std::mutex mutex;
    std::condition_variable readable;
    std::deque<T> queue;
    std::deque<WaitingSend> waiting;
    const size_t capacity;
    size_t senders = 0;
    bool receiver_alive = true;
    // Told when a value arrives or the last sender goes, once until the
    // receiver next finds the channel empty (`wake_armed`).
    std::function<void()> wake;
    bool wake_armed = true;

    void add_sender() {
        std::lock_guard lock(mutex);
        ++senders;
    }
    // The last sender going ends a blocked receive.
    void remove_sender() {
        std::unique_lock lock(mutex);
        bool last = --senders == 0;
        auto woken = last ? take_wake() : nullptr;
        lock.unlock();
        if (last) readable.notify_all();
        if (woken) woken();
    }

    // Under the lock: the callback to run once the lock is released, if due.
    std::function<void()> take_wake() {
        if (!wake || !wake_armed) return nullptr;
        wake_armed = false;
        return wake;
    }
    // Under the lock, which it releases: queues the value and tells the receiver.
    void push_and_notify(T value, std::unique_lock<std::mutex>& lock) {
        queue.push_back(std::move(value));
        auto woken = take_wake();
        lock.unlock();
        readable.notify_one();
        if (woken) woken();
    }
};

}  // namespace detail

template <typename T>
class UnboundedReceiver;

template <typename T>
class UnboundedSender {
public:
    // Queues the value; never waits. Fails only when the receiver is gone.
    SendResult<T> send(T value) const {
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(SendError<T>{SendErrorKind::Closed, std::move(value)});
        state_->queue.push_back(std::move(value));
        auto waiter = state_->take_waiter();
        lock.unlock();
        if (waiter) waiter(std::error_code{});
        return {};
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

private:
    template <typename U>
    friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> unbounded_channel();

    explicit UnboundedSender(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}

    detail::SenderHandle<detail::UnboundedState<T>> state_;
};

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
                if (state_->queue.empty() && state_->senders == 0) co_return std::nullopt;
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
                if (!state->batch_empty() || !state->queue.empty() || state->senders == 0) {
                    lock.unlock();
                    complete(std::error_code{});
                    return;
                }
                uint64_t serial = ++state->waiter_serial;
                state->waiter = std::move(complete);
                if (slot.is_connected()) {
                    slot.assign([weak = std::weak_ptr(state), serial](asio::cancellation_type) {
                        auto state = weak.lock();
                        if (!state) return;
                        std::unique_lock lock(state->mutex);
                        if (!state->waiter || state->waiter_serial != serial) return;
                        auto waiter = state->take_waiter();
                        lock.unlock();
                        waiter(asio::error::operation_aborted);
                    });
                }
            },
            token);
    }

    size_t len() const {
        std::lock_guard lock(state_->mutex);
        return state_->queue.size() + (state_->batch.size() - state_->next);
    }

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
        }
        state_->batch.clear();
        state_.reset();
    }

    std::shared_ptr<detail::UnboundedState<T>> state_;
};

template <typename T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded_channel() {
    auto state = std::make_shared<detail::UnboundedState<T>>();
    return {UnboundedSender<T>(state), UnboundedReceiver<T>(state)};
}

template <typename T>
class BoundedReceiver;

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
                } else if (state->waiting.empty() && state->queue.size() < state->capacity) {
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
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded_channel(size_t capacity);

    enum class Pushed { Yes, Full, Disconnected };

    explicit BoundedSender(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}

    // Moves from `value` only when it was queued.
    Pushed try_push(T& value) const {
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) return Pushed::Disconnected;
        if (!state_->waiting.empty() || state_->queue.size() >= state_->capacity) return Pushed::Full;
        state_->push_and_notify(std::move(value), lock);
        return Pushed::Yes;
    }

    detail::SenderHandle<detail::BoundedState<T>> state_;
};

template <typename T>
class BoundedReceiver {
public:
    BoundedReceiver(BoundedReceiver&&) noexcept = default;
    BoundedReceiver& operator=(BoundedReceiver&& other) noexcept {
        if (this != &other) {
            close();
            state_ = std::move(other.state_);
        }
        return *this;
    }
    BoundedReceiver(const BoundedReceiver&) = delete;
    BoundedReceiver& operator=(const BoundedReceiver&) = delete;
    ~BoundedReceiver() { close(); }

    // Blocks until a value arrives; nothing once every sender is gone and the
    // channel is empty.
    std::optional<T> recv() {
        std::unique_lock lock(state_->mutex);
        state_->readable.wait(lock, [&] { return !state_->queue.empty() || state_->senders == 0; });
        return pop(lock);
    }

    // The next value, if one is queued. Coming back empty re-arms the wake-up.
    std::optional<T> try_recv() {
        std::unique_lock lock(state_->mutex);
        if (state_->queue.empty()) state_->wake_armed = true;
        return pop(lock);
    }

    // `wake` is called (from any thread, the sender's or this one, never under
    // the channel's lock) when a value arrives or the last sender goes; then not
    // again until `try_recv` has come back empty. It must not block: post a call
    // that drains with `try_recv`. Called at once when something is waiting now.
    void set_wake(std::function<void()> wake) {
        std::unique_lock lock(state_->mutex);
        state_->wake = std::move(wake);
        state_->wake_armed = true;
        auto woken = !state_->queue.empty() || state_->senders == 0 ? state_->take_wake() : nullptr;
        lock.unlock();
        if (woken) woken();
    }

    // Every sender is gone and every value has been taken.
    bool finished() const {
        std::lock_guard lock(state_->mutex);
        return state_->queue.empty() && state_->senders == 0;
    }

    size_t len() const {
        std::lock_guard lock(state_->mutex);
        return state_->queue.size();
    }

private:
    template <typename U>
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded_channel(size_t capacity);

    explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}

    // Takes the front value and lets the longest-waiting sender's value in.
    std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        std::move_only_function<void(SendResult<T>)> admitted;
        if (!state_->waiting.empty()) {
            auto& first = state_->waiting.front();
            state_->queue.push_back(std::move(first.value));
            admitted = std::move(first.complete);
            state_->waiting.pop_front();
        }
        lock.unlock();
        if (admitted) admitted(SendResult<T>{});
        return value;
    }

    void close() {
        if (!state_) return;
        std::deque<T> dropped;
        std::deque<typename detail::BoundedState<T>::WaitingSend> refused;
        std::function<void()> wake;
        {
            std::lock_guard lock(state_->mutex);
            state_->receiver_alive = false;
            dropped.swap(state_->queue);
            refused.swap(state_->waiting);
            wake.swap(state_->wake);
        }
        for (auto& send : refused)
            send.complete(std::unexpected(SendError<T>{SendErrorKind::Disconnected, std::move(send.value)}));
        state_.reset();
    }

    std::shared_ptr<detail::BoundedState<T>> state_;
};

template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(size_t capacity) {
    auto state = std::make_shared<detail::BoundedState<T>>(capacity);
    return {BoundedSender<T>(state), BoundedReceiver<T>(state)};
}

}  // namespace tavrin_core::session::channel
