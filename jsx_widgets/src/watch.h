#pragma once
// A single-value broadcast channel of change signals ("watch"): one sending end and
// any number of receiving ends. Signalling raises the channel's version; each
// receiving end remembers the last version it has seen, so a burst of signals that
// arrives while a receiver is not waiting is seen as one change. A signal while no
// receiving end exists changes nothing. Safe to use from any thread.

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace jsx_widgets::watch {

namespace detail {
// A receiving end's wake-up: called once per change until the receiver next
// finds nothing new (`armed` again).
struct Waker {
    std::function<void()> wake;
    bool armed = true;
};

struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::uint64_t version = 0;
    std::size_t receivers = 0;
    std::uint64_t next_receiver_id = 0;
    std::unordered_map<std::uint64_t, Waker> wakers;  // by receiver id
    bool sender_alive = true;

    // Under the lock: the armed wake-ups, disarmed, to call once it is released.
    std::vector<std::function<void()>> take_wakes();
};
}  // namespace detail

class Receiver;

// The sending end. Dropping it closes the channel: waiting receivers wake and see it closed.
class Sender {
public:
    Sender();
    ~Sender();
    Sender(const Sender&) = delete;
    Sender& operator=(const Sender&) = delete;

    // Signals every receiving end. Returns false (and changes nothing) when there is none.
    bool send();
    // A new receiving end; the version current now counts as already seen.
    Receiver subscribe() const;
    std::size_t receiver_count() const;

private:
    std::shared_ptr<detail::Shared> shared_;
};

// A receiving end. It does not keep the sending end alive.
class Receiver {
public:
    ~Receiver();
    Receiver(Receiver&& other) noexcept;
    Receiver& operator=(Receiver&&) = delete;
    Receiver(const Receiver&) = delete;
    Receiver& operator=(const Receiver&) = delete;

    // Blocks until the version differs from the last one seen, then marks the current
    // version as seen and returns true. Returns false once the sending end is gone
    // (and every change has been seen) or the receiver has been closed.
    bool changed();
    // Whether a version not yet seen is waiting (does not mark it seen).
    bool has_changed() const;
    // Never blocks: like changed() when a version not yet seen is waiting, else
    // false (and the wake-up is armed again).
    bool try_changed();
    // The sending end is gone and every change has been seen, or closed.
    bool finished() const;
    // `wake` is called from any thread (never under the channel's lock) when a
    // change arrives or the sending end goes, then not again until try_changed()
    // has returned false. Called at once when a change is waiting now.
    void set_wake(std::function<void()> wake);
    // Closes this receiving end from any thread; a blocked changed() returns false.
    void close();

private:
    friend class Sender;
    Receiver(std::shared_ptr<detail::Shared> shared, std::uint64_t id, std::uint64_t seen);

    std::shared_ptr<detail::Shared> shared_;
    std::uint64_t id_;
    std::uint64_t seen_;
    bool closed_ = false;  // guarded by shared_->mutex
};

}  // namespace jsx_widgets::watch
