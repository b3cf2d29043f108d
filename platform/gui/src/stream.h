#pragma once
// A source of items that the user interface drains on its own thread, woken by the
// source instead of a reader thread: the source calls the wake-up (from any thread)
// when an item becomes available, at most once until try_next() comes back empty,
// and once more when it finishes. Destroying a stream stops it.

#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace gui {

template <class T>
class Stream {
public:
    virtual ~Stream() = default;
    // The next waiting item, or nothing when none waits (now, or ever: see finished()).
    virtual std::optional<T> try_next() = 0;
    // No item will come any more.
    virtual bool finished() const = 0;
    // Set once, before the first try_next().
    virtual void set_wake(std::function<void()> wake) = 0;
};

// A stream whose items pass through a function.
template <class T, class F, class R = std::invoke_result_t<F&, T>>
class MappedStream final : public Stream<R> {
public:
    MappedStream(std::unique_ptr<Stream<T>> inner, F f) : inner_(std::move(inner)), f_(std::move(f)) {}
    std::optional<R> try_next() override {
        auto item = inner_->try_next();
        if (!item) return std::nullopt;
        return f_(std::move(*item));
    }
    bool finished() const override { return inner_->finished(); }
    void set_wake(std::function<void()> wake) override { inner_->set_wake(std::move(wake)); }

private:
    std::unique_ptr<Stream<T>> inner_;
    F f_;
};

// A stream fed from any thread through a shared sender; it finishes when the
// sender calls finish().
template <class T>
class QueueStream final : public Stream<T> {
    struct Shared {
        std::mutex mutex;
        std::deque<T> items;
        std::function<void()> wake;
        bool woken = false;
        bool finished = false;
    };

public:
    class Sender {
    public:
        void push(T item) const {
            std::function<void()> wake;
            {
                std::lock_guard lock(shared_->mutex);
                if (shared_->finished) return;
                shared_->items.push_back(std::move(item));
                if (!shared_->woken && shared_->wake) {
                    shared_->woken = true;
                    wake = shared_->wake;
                }
            }
            if (wake) wake();
        }
        void finish() const {
            std::function<void()> wake;
            {
                std::lock_guard lock(shared_->mutex);
                shared_->finished = true;
                wake = shared_->wake;
            }
            if (wake) wake();
        }

    private:
        friend class QueueStream;
        explicit Sender(std::shared_ptr<Shared> shared) : shared_(std::move(shared)) {}
        std::shared_ptr<Shared> shared_;
    };

    QueueStream() : shared_(std::make_shared<Shared>()) {}
    Sender sender() const { return Sender(shared_); }

    std::optional<T> try_next() override {
        std::lock_guard lock(shared_->mutex);
        if (shared_->items.empty()) {
            shared_->woken = false;
            return std::nullopt;
        }
        T item = std::move(shared_->items.front());
        shared_->items.pop_front();
        return item;
    }
    bool finished() const override {
        std::lock_guard lock(shared_->mutex);
        return shared_->finished && shared_->items.empty();
    }
    void set_wake(std::function<void()> wake) override {
        bool waiting;
        {
            std::lock_guard lock(shared_->mutex);
            shared_->wake = wake;
            waiting = !shared_->items.empty() || shared_->finished;
            shared_->woken = waiting;
        }
        if (waiting) wake();
    }

private:
    std::shared_ptr<Shared> shared_;
};

}  // namespace gui
