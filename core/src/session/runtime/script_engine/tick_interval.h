#pragma once
// The periodic tick with which a session pumps its script engine's event loop.

#include <chrono>
#include <utility>

#include <asio.hpp>

namespace tavrin_core::session::runtime::script_engine {

// A periodic timer on an executor. The first tick is due at once. A tick taken
// late is not made up for: the next one falls due one full period after it.
class TickInterval {
public:
    using Clock = std::chrono::steady_clock;

    TickInterval(asio::any_io_executor executor, Clock::duration period)
        : timer_(std::move(executor)), period_(period), due_(Clock::now()) {}

    Clock::duration period() const { return period_; }
    // When the next tick falls due.
    Clock::time_point due() const { return due_; }

    // Completes (with an error_code, as `asio::steady_timer::async_wait` does)
    // when the next tick is due; at once when it is already due. The tick counts
    // as taken when this is called, so a cancelled wait still uses its tick.
    template <typename CompletionToken>
    auto async_tick(CompletionToken&& token) {
        Clock::time_point now = Clock::now();
        if (now >= due_) {
            timer_.expires_at(Clock::time_point::min());
            due_ = now + period_;
        } else {
            timer_.expires_at(due_);
            due_ += period_;
        }
        return timer_.async_wait(std::forward<CompletionToken>(token));
    }

private:
    asio::steady_timer timer_;
    Clock::duration period_;
    Clock::time_point due_;
};

}  // namespace tavrin_core::session::runtime::script_engine
