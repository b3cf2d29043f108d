#include "core/src/session/connection.h"

#include <array>
#include <mutex>
#include <span>
#include <vector>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "core/src/session/connection/vt_processor.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::connection {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using runtime::RuntimeAction;

namespace {
constexpr const char* kTarget = "tavrin_core::session::connection";
constexpr size_t kReadSize = 65536;
constexpr auto kNoError = asio::experimental::as_tuple(asio::use_awaitable);
}  // namespace

struct StopSignal {
    explicit StopSignal(const asio::any_io_executor& executor)
        : timer(executor, asio::steady_timer::time_point::max()) {}
    void raise() {
        stopped = true;
        timer.cancel();
    }
    bool stopped = false;
    bool end_reported = false;  // the task's end was reported for it
    asio::steady_timer timer;   // never expires; cancelled to wake the task
};

namespace {

struct TaskState {
    std::string host;
    uint16_t port;
    std::string address;
    ActionSender action_tx;
    std::shared_ptr<OutgoingSlot> slot;
    std::function<void()> callback;
    std::shared_ptr<StopSignal> stop;
};

void set_slot(OutgoingSlot& slot, std::optional<std::weak_ptr<const OutgoingSender>> sender) {
    std::unique_lock lock(slot.lock);
    slot.sender = std::move(sender);
}

void report_end(const ActionSender& action_tx) {
    if (action_tx.send(RuntimeAction::Disconnected{}))
        (void)action_tx.send(RuntimeAction::Echo{make_shared_string("Connection lost")});
}

// Writes the whole line; false when the socket refused it.
asio::awaitable<bool> write_line(tcp::socket& socket, const std::string& line) {
    auto written = co_await asio::async_write(socket, asio::buffer(line), kNoError);
    co_return !std::get<0>(written) && std::get<1>(written) == line.size();
}

asio::awaitable<void> connection_task(TaskState state) {
    auto executor = co_await asio::this_coro::executor;
    vt_processor::VtProcessor processor(state.action_tx);
    // (No structured bindings in this coroutine: GCC 12 does not keep them in
    // the coroutine frame across a suspension.)
    auto outgoing = channel::unbounded_channel<SharedString>();
    auto& outgoing_rx = outgoing.second;
    auto strong_tx = std::make_shared<const OutgoingSender>(std::move(outgoing.first));

    std::string connecting = "Connecting to " + state.address + "...";
    (void)state.action_tx.send(RuntimeAction::Echo{make_shared_string(connecting)});
    TLOG_INFO(kTarget, "{}", connecting);

    tcp::socket socket(executor);
    bool connected = false;
    {
        tcp::resolver resolver(executor);
        std::string service = std::to_string(state.port);
        auto resolved = co_await resolver.async_resolve(state.host, service, kNoError);
        const auto& endpoints = std::get<1>(resolved);
        if (!std::get<0>(resolved) && !endpoints.empty()) {
            auto attempt = co_await asio::async_connect(socket, endpoints, kNoError);
            connected = !std::get<0>(attempt);
        }
    }

    if (!connected) {
        if (!state.action_tx.send(RuntimeAction::Echo{make_shared_string("Connection failed")}))
            TLOG_WARN(kTarget, "Error notifying runtime of connection failure; ignoring");
    } else {
        (void)state.action_tx.send(RuntimeAction::Echo{make_shared_string("Connected.")});
        std::error_code nodelay_error;
        socket.set_option(tcp::no_delay(true), nodelay_error);  // without it the connection still works
        TLOG_INFO(kTarget, "Connected");
        if (state.callback) {
            auto callback = std::move(state.callback);
            state.callback = nullptr;
            callback();
        }
        std::error_code blocking_error;
        socket.non_blocking(true, blocking_error);
        set_slot(*state.slot, std::weak_ptr<const OutgoingSender>(strong_tx));
        (void)state.action_tx.send(RuntimeAction::Connected{});

        std::vector<uint8_t> buffer(kReadSize);  // every read takes at most this much
        for (;;) {
            if (state.stop->stopped) break;
            // Lines already queued go out before the next wait.
            if (auto line = outgoing_rx.try_recv()) {
                if (!co_await write_line(socket, **line)) break;
                continue;
            }
            // Built outside the co_await: GCC 12 may destroy temporaries of a
            // co_await expression twice.
            auto waiting = state.stop->timer.async_wait(kNoError) || outgoing_rx.async_wait(kNoError) ||
                           socket.async_wait(tcp::socket::wait_read, kNoError);
            auto ready = co_await std::move(waiting);
            if (ready.index() == 0) break;  // the stop signal
            if (ready.index() == 1) continue;
            // Readable, or closed for reading.
            std::error_code read_error;
            size_t n = socket.read_some(asio::buffer(buffer), read_error);
            if (read_error == asio::error::would_block || read_error == asio::error::try_again) continue;
            if (read_error || n == 0) break;  // closed by the server, or failed
            processor.process(std::span<const uint8_t>(buffer.data(), n));
            processor.finish_read();
        }

        if (!state.stop->end_reported) report_end(state.action_tx);
        std::error_code ignored;
        socket.close(ignored);
    }
    set_slot(*state.slot, std::nullopt);
}

}  // namespace

Connection::Connection(ActionSender action_tx, asio::any_io_executor executor)
    : action_tx_(std::move(action_tx)),
      executor_(std::move(executor)),
      outgoing_slot_(std::make_shared<OutgoingSlot>()) {}

Connection::~Connection() {
    if (stop_tx_) stop_tx_->raise();
}

void Connection::on_connect(ActionSender action_tx, SharedString text) {
    on_connect_callback_ = [tx = std::move(action_tx), text = std::move(text)]() mutable {
        (void)tx.send(RuntimeAction::Send{std::move(text), /*secret=*/true});
    };
}

void Connection::end_now() {
    if (!stop_tx_) return;
    bool connected;
    {
        std::shared_lock lock(outgoing_slot_->lock);
        connected = outgoing_slot_->sender.has_value();
    }
    if (connected && !stop_tx_->end_reported) {
        stop_tx_->end_reported = true;
        report_end(action_tx_);
    }
    stop_tx_->raise();
}

void Connection::connect(const std::string& host, uint16_t port) {
    TaskState state{host, port, host + ":" + std::to_string(port), action_tx_, nullptr, nullptr, nullptr};
    auto stop = std::make_shared<StopSignal>(executor_);
    if (stop_tx_) stop_tx_->raise();
    stop_tx_ = stop;
    outgoing_slot_ = std::make_shared<OutgoingSlot>();
    state.slot = outgoing_slot_;
    state.callback = std::move(on_connect_callback_);
    on_connect_callback_ = nullptr;
    state.stop = std::move(stop);
    asio::co_spawn(executor_, connection_task(std::move(state)), asio::detached);
}

}  // namespace tavrin_core::session::connection
