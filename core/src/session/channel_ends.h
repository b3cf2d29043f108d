#pragma once
// The channel ends that never wait on an executor, and so need no asio: the
// unbounded channel's sender and the bounded channel's receiver, with the
// state both ends share. `channel.h` adds the ends that await on an asio
// executor and the functions that make channels; see there for the semantics.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <functional>
#include <iterator>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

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

template <typename T>
class UnboundedSender;
template <typename T>
class UnboundedReceiver;
template <typename T>
class BoundedSender;
template <typename T>
class BoundedReceiver;

template <typename T>
std::pair<UnboundedSender<T>, UnboundedReceiver<T>> unbounded_channel();
// A second bound on a bounded channel besides the number of values: their
// total weight (`weigh`, e.g. the lines an event carries) up to `limit`.
template <typename T>
struct WeightLimit {
    size_t limit = SIZE_MAX;
    size_t (*weigh)(const T&) = nullptr;
};

template <typename T>
std::pair<BoundedSender<T>, BoundedReceiver<T>> bounded_channel(size_t capacity, WeightLimit<T> weight = {});

// A value for which `is_urgent(value)` (found by argument-dependent lookup)
// is true overtakes everything queued before it: the receiver gets it first.
template <typename T>
bool overtakes(const T& value) {
    if constexpr (requires { is_urgent(value); })
        return is_urgent(value);
    else
        return false;
}

namespace detail {

// Lets the waits of `channel.h`, which need asio, reach a sender's state.
struct SenderAccess;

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
    const std::shared_ptr<State>& shared() const { return state_; }
    State* operator->() const { return state_.get(); }
    bool operator==(const SenderHandle&) const = default;

private:
    std::shared_ptr<State> state_;
};

// One pending wait on a channel: its completion, and the serial that tells a
// cancellation whether the wait it was made for is still the one pending.
struct PendingWait {
    std::move_only_function<void(std::error_code)> complete;
    uint64_t serial = 0;

    explicit operator bool() const { return static_cast<bool>(complete); }
    // Takes the completion out, to be called after the lock is released.
    std::move_only_function<void(std::error_code)> take() {
        std::move_only_function<void(std::error_code)> taken;
        if (complete) {
            taken = std::move(complete);
            complete = nullptr;
        }
        return taken;
    }
    // Under the lock: replaces the completion; gives the serial of the new wait.
    uint64_t arm(std::move_only_function<void(std::error_code)> completion) {
        complete = std::move(completion);
        return ++serial;
    }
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
    PendingWait waiter;
    // Sees every value sent, on the sending thread; set before the channel is shared.
    std::function<void(const T&)> on_send;

    // Values sent and not yet taken, wherever they are (queue, urgent, batch).
    std::atomic<size_t> length{0};
    // A sender waiting until at most `room_limit` values wait (`wait_for_room`).
    // The flag spares the receiver the lock while nobody waits; it is written
    // before `length` is read and read after `length` is written (both
    // sequentially consistent), so a wait never misses the take that made room.
    PendingWait room_waiter;
    size_t room_limit = 0;
    std::atomic<bool> has_room_waiter{false};

    // The receiver's own: values taken from `queue`, handed out from `next` on.
    std::vector<T> batch;
    size_t next = 0;
    // Values that overtake the queue (`overtakes`), first in first out; the flag
    // spares the receiver the lock while there are none.
    std::deque<T> urgent;
    std::atomic<bool> has_urgent{false};

    bool empty_locked() const { return queue.empty() && urgent.empty(); }
    // Under the lock: queues a sent value, with the urgent ones if it overtakes.
    void push_locked(T value) {
        if (overtakes(value)) {
            urgent.push_back(std::move(value));
            has_urgent.store(true, std::memory_order_release);
        } else {
            queue.push_back(std::move(value));
        }
    }

    // Receiver only, after taking values: wakes a sender waiting for room if
    // there is room now.
    void taken(size_t count = 1) {
        length.fetch_sub(count);
        if (has_room_waiter.load()) wake_room_waiter_if_room();
    }
    void wake_room_waiter_if_room() {
        std::unique_lock lock(mutex);
        if (!room_waiter) {
            has_room_waiter.store(false);  // the wait was cancelled
            return;
        }
        if (receiver_alive && length.load() > room_limit) return;
        has_room_waiter.store(false);
        auto wake = room_waiter.take();
        lock.unlock();
        wake(std::error_code{});
    }
    // Waits for room (see `wait_for_room`), completing at once when there is
    // room already; gives the serial of the wait.
    uint64_t wait_for_room(size_t limit, std::move_only_function<void(std::error_code)> complete) {
        std::unique_lock lock(mutex);
        auto replaced = room_waiter.take();  // told to look again
        uint64_t serial = room_waiter.arm(std::move(complete));
        room_limit = limit;
        has_room_waiter.store(true);
        lock.unlock();
        if (replaced) replaced(std::error_code{});
        wake_room_waiter_if_room();
        return serial;
    }

    void add_sender() {
        std::lock_guard lock(mutex);
        ++senders;
    }
    // The last sender going ends a waiting receive.
    void remove_sender() {
        std::unique_lock lock(mutex);
        std::move_only_function<void(std::error_code)> w;
        if (--senders == 0) w = waiter.take();
        lock.unlock();
        if (w) w(std::error_code{});
    }

    bool batch_empty() const { return next == batch.size(); }

    // Receiver only: the oldest urgent value, if any.
    std::optional<T> pop_urgent() {
        if (!has_urgent.load(std::memory_order_acquire)) return std::nullopt;
        std::unique_lock lock(mutex);
        if (urgent.empty()) return std::nullopt;
        std::optional<T> value(std::move(urgent.front()));
        urgent.pop_front();
        has_urgent.store(!urgent.empty(), std::memory_order_release);
        lock.unlock();  // waking a sender that waits for room takes the lock
        taken();
        return value;
    }

    // Receiver only: the next value (urgent ones first), refilling the batch
    // from `queue` if needed. (Values are returned as made, never moved again.)
    std::optional<T> pop() {
        if (has_urgent.load(std::memory_order_acquire)) {
            if (auto value = pop_urgent()) return value;
        }
        if (batch_empty()) {
            // With the batch used up, `length` counts what waits in `queue`
            // and `urgent`: nothing there, no lock to take. A send counts its
            // value under the lock, after queueing it.
            if (length.load() == 0) return std::nullopt;
            batch.clear();
            next = 0;
            std::lock_guard lock(mutex);
            batch.swap(queue);
        }
        if (batch_empty()) return std::nullopt;
        taken();
        return std::optional<T>(std::move(batch[next++]));
    }

    // Receiver only: appends every value waiting to `into`, in the order
    // `pop` would give them, under one lock.
    void pop_all(std::vector<T>& into) {
        while (auto value = pop_urgent()) into.push_back(std::move(*value));
        size_t count = batch.size() - next;
        std::move(batch.begin() + static_cast<std::ptrdiff_t>(next), batch.end(), std::back_inserter(into));
        batch.clear();
        next = 0;
        {
            std::lock_guard lock(mutex);
            count += queue.size();
            if (into.empty())
                into.swap(queue);
            else
                std::move(queue.begin(), queue.end(), std::back_inserter(into));
            queue.clear();
        }
        if (count > 0) taken(count);
    }
};

template <typename T>
struct BoundedState {
    struct WaitingSend {
        T value;
        std::move_only_function<void(SendResult<T>)> complete;
    };

    BoundedState(size_t capacity, WeightLimit<T> weight) : capacity(capacity), weight(weight) {}

    std::mutex mutex;
    std::condition_variable readable;
    std::deque<T> queue;
    std::deque<WaitingSend> waiting;
    const size_t capacity;
    const WeightLimit<T> weight;
    size_t queued_weight = 0;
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
    size_t weight_of(const T& value) const { return weight.weigh ? weight.weigh(value) : 0; }
    // Under the lock: a value may go in now. One value may pass the weight
    // limit, so that even a value heavier than the limit goes in alone.
    bool has_room() const { return queue.size() < capacity && queued_weight < weight.limit; }
    // Under the lock, which it releases: queues the value and tells the receiver.
    void push_and_notify(T value, std::unique_lock<std::mutex>& lock) {
        queued_weight += weight_of(value);
        queue.push_back(std::move(value));
        auto woken = take_wake();
        lock.unlock();
        readable.notify_one();
        if (woken) woken();
    }
};

}  // namespace detail

template <typename T>
class UnboundedSender {
public:
    // Queues the value; never waits. Fails only when the receiver is gone.
    SendResult<T> send(T value) const {
        if (state_->on_send) state_->on_send(value);
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) return std::unexpected(SendError<T>{SendErrorKind::Closed, std::move(value)});
        state_->push_locked(std::move(value));
        state_->length.fetch_add(1);
        auto waiter = state_->waiter.take();
        lock.unlock();
        if (waiter) waiter(std::error_code{});
        return {};
    }

    // Queues every value, in order, under one lock (as `send` would one by one)
    // and empties `values`. False, with nothing queued, once the receiver is gone.
    bool send_all(std::vector<T>& values) const {
        if (values.empty()) return true;
        if (state_->on_send)
            for (const T& value : values) state_->on_send(value);
        std::unique_lock lock(state_->mutex);
        if (!state_->receiver_alive) {
            values.clear();
            return false;
        }
        for (T& value : values) state_->push_locked(std::move(value));
        state_->length.fetch_add(values.size());
        auto waiter = state_->waiter.take();
        lock.unlock();
        values.clear();
        if (waiter) waiter(std::error_code{});
        return true;
    }

    bool is_closed() const {
        std::lock_guard lock(state_->mutex);
        return !state_->receiver_alive;
    }

    // Values sent and not yet taken by the receiver.
    size_t len() const { return state_->length.load(std::memory_order_relaxed); }

    // Calls `observer` with each value sent from now on, on the sending thread,
    // before it is queued. Only before the channel's ends are handed out.
    void observe_sends(std::function<void(const T&)> observer) const { state_->on_send = std::move(observer); }

private:
    template <typename U>
    friend std::pair<UnboundedSender<U>, UnboundedReceiver<U>> unbounded_channel();
    friend struct detail::SenderAccess;

    explicit UnboundedSender(std::shared_ptr<detail::UnboundedState<T>> state) : state_(std::move(state)) {}

    detail::SenderHandle<detail::UnboundedState<T>> state_;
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
    friend std::pair<BoundedSender<U>, BoundedReceiver<U>> bounded_channel(size_t capacity, WeightLimit<U> weight);

    explicit BoundedReceiver(std::shared_ptr<detail::BoundedState<T>> state) : state_(std::move(state)) {}

    // Takes the front value and lets the longest-waiting senders' values in
    // while there is room.
    std::optional<T> pop(std::unique_lock<std::mutex>& lock) {
        if (state_->queue.empty()) return std::nullopt;
        T value = std::move(state_->queue.front());
        state_->queue.pop_front();
        state_->queued_weight -= state_->weight_of(value);
        std::vector<std::move_only_function<void(SendResult<T>)>> admitted;
        while (!state_->waiting.empty() && state_->has_room()) {
            auto& first = state_->waiting.front();
            state_->queued_weight += state_->weight_of(first.value);
            state_->queue.push_back(std::move(first.value));
            admitted.push_back(std::move(first.complete));
            state_->waiting.pop_front();
        }
        lock.unlock();
        for (auto& complete : admitted) complete(SendResult<T>{});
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
        for (auto& send : refused) {
            SendResult<T> failed(std::unexpect, SendErrorKind::Disconnected, std::move(send.value));
            send.complete(std::move(failed));
        }
        state_.reset();
    }

    std::shared_ptr<detail::BoundedState<T>> state_;
};

}  // namespace tavrin_core::session::channel
