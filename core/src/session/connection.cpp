#include "core/src/session/connection.h"

#include <atomic>
#include <chrono>
#include <optional>
#include <shared_mutex>
#include <span>
#include <vector>

#include <fmt/format.h>

#include <asio/experimental/as_tuple.hpp>
#include <asio/experimental/awaitable_operators.hpp>

#include "core/src/session/channel.h"
#include "core/src/session/connection/vt_processor.h"
#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"

namespace tavrin_core::session::connection {

using asio::ip::tcp;
using namespace asio::experimental::awaitable_operators;
using runtime::RuntimeAction;

namespace {
constexpr const char* kTarget = "tavrin_core::session::connection";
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

// The current task's outgoing queue: present only while the task is
// connected. The lines' bytes count until the socket has taken them.
struct OutgoingQueue {
    channel::UnboundedSender<SharedString> lines;
    std::atomic<size_t> bytes{0};
};

struct OutgoingSlot {
    std::shared_mutex lock;
    std::optional<std::weak_ptr<OutgoingQueue>> queue;
};

namespace {

constexpr size_t kLinesPerWrite = 64;

struct TaskState {
    std::string host;
    uint16_t port;
    std::string address;
    std::chrono::milliseconds connect_timeout;
    ActionSender action_tx;
    std::shared_ptr<OutgoingSlot> slot;
    std::function<void()> callback;
    std::shared_ptr<StopSignal> stop;
};

void set_slot(OutgoingSlot& slot, std::optional<std::weak_ptr<OutgoingQueue>> queue) {
    std::unique_lock lock(slot.lock);
    slot.queue = std::move(queue);
}

// Why reading or writing ended the connection, for the log.
std::string io_failure(std::string_view what, const std::error_code& error) {
    if (error == asio::error::eof) return "closed by the server";
    if (error == asio::error::connection_reset) return "connection reset";
    return fmt::format("{} error: {}", what, error.message());
}

std::string duration_text(std::chrono::milliseconds duration) {
    if (duration.count() % 1000 == 0) return fmt::format("{} s", duration.count() / 1000);
    return fmt::format("{} ms", duration.count());
}

void report_end(const ActionSender& action_tx) {
    if (action_tx.send(RuntimeAction::Disconnected{}))
        (void)action_tx.send(RuntimeAction::Echo{make_shared_string("Connection lost")});
}

// What one read decoded as the session's actions, in order, and a Flush: sent
// together, so the session sees a read whole. `actions` is reused scratch.
void send_read(const ActionSender& action_tx, std::vector<vt_processor::Decoded> decoded,
               std::vector<RuntimeAction>& actions) {
    using vt_processor::Decoded;
    // A read of many short lines gives back what it took beyond this.
    constexpr size_t kKeptCapacity = 4096;
    for (Decoded& item : decoded)
        actions.push_back(std::visit(
            platform::variant::overloaded{
                [](Decoded::Line& l) -> RuntimeAction { return RuntimeAction::IncomingLine{std::move(l.line)}; },
                [](Decoded::PartialLine& p) -> RuntimeAction { return RuntimeAction::PartialLine{std::move(p.line)}; },
                [](Decoded::ServerEcho& e) -> RuntimeAction { return RuntimeAction::ServerEcho{e.on}; },
            },
            item.value));
    actions.emplace_back(RuntimeAction::Flush{});
    (void)action_tx.send_all(actions);  // dropped once the session ends
    if (actions.capacity() > kKeptCapacity) actions = {};
}

// Reads until the server closes the connection or a read fails, and says
// which; pauses while the session is behind, so that what is read never piles
// up in memory. While a string sequence or subnegotiation is open it also
// wakes when that is due to be given up.
asio::awaitable<std::string> read_from_server(tcp::socket& socket, vt_processor::VtProcessor& processor,
                                              const ActionSender& action_tx) {
    using Clock = std::chrono::steady_clock;
    std::vector<uint8_t> buffer(kReadSize);  // every read takes at most this much
    asio::steady_timer hold_timer(socket.get_executor());
    std::optional<Clock::time_point> hold_due;
    std::vector<RuntimeAction> actions;
    for (;;) {
        if (size_t waiting = action_tx.len(); waiting >= kIncomingLimit) {
            TLOG_DEBUG(kTarget, "Reading paused: {} actions wait for the session", waiting);
            auto room = channel::wait_for_room(action_tx, kIncomingLimit / 2, kNoError);
            auto waited = co_await std::move(room);
            if (std::get<0>(waited)) co_return io_failure("read", std::get<0>(waited));  // stopped
            continue;
        }
        if (hold_due) {
            if (const Clock::time_point now = Clock::now(); now >= *hold_due) {
                if (auto given_up = processor.give_up_overdue(now)) send_read(action_tx, std::move(*given_up), actions);
                hold_due = processor.hold_deadline(now);
                continue;
            }
        }
        // Built outside the co_await: GCC 12 may destroy temporaries of a
        // co_await expression twice.
        auto readable = socket.async_wait(tcp::socket::wait_read, kNoError);
        if (hold_due) {
            hold_timer.expires_at(*hold_due);
            auto due = hold_timer.async_wait(kNoError);
            auto either = std::move(readable) || std::move(due);
            auto woke = co_await std::move(either);
            if (woke.index() == 1) {
                if (auto stopped = std::get<0>(std::get<1>(woke))) co_return io_failure("read", stopped);
                continue;  // due: given up above
            }
            if (auto failed = std::get<0>(std::get<0>(woke))) co_return io_failure("read", failed);
        } else {
            auto waited = co_await std::move(readable);
            if (auto failed = std::get<0>(waited)) co_return io_failure("read", failed);
        }
        // Readable, or closed for reading.
        std::error_code read_error;
        size_t n = socket.read_some(asio::buffer(buffer), read_error);
        if (read_error == asio::error::would_block || read_error == asio::error::try_again) continue;
        if (read_error || n == 0) {  // closed by the server, or failed
            send_read(action_tx, processor.finish_at_close(), actions);
            co_return io_failure("read", read_error ? read_error : asio::error::eof);
        }
        processor.process(std::span<const uint8_t>(buffer.data(), n));
        send_read(action_tx, processor.finish_read(), actions);
        hold_due = processor.holding() ? processor.hold_deadline(Clock::now()) : std::nullopt;
    }
}

// Writes the session's lines in the order they were queued, whatever waits
// together in one write, until a write fails; says why.
asio::awaitable<std::string> write_to_server(tcp::socket& socket, channel::UnboundedReceiver<SharedString>& lines,
                                             OutgoingQueue& queue) {
    std::vector<SharedString> batch;
    std::vector<asio::const_buffer> buffers;
    for (;;) {
        auto queued = lines.async_wait(kNoError);
        auto waited = co_await std::move(queued);
        if (std::get<0>(waited)) co_return io_failure("write", std::get<0>(waited));  // stopped
        size_t bytes = 0;
        while (batch.size() < kLinesPerWrite) {
            auto line = lines.try_recv();
            if (!line) break;
            bytes += (*line)->size();
            buffers.push_back(asio::buffer(**line));
            batch.push_back(std::move(*line));
        }
        if (batch.empty()) continue;
        auto writing = asio::async_write(socket, buffers, kNoError);
        auto written = co_await std::move(writing);
        if (std::get<0>(written)) co_return io_failure("write", std::get<0>(written));
        queue.bytes.fetch_sub(bytes);
        batch.clear();
        buffers.clear();
    }
}

asio::awaitable<void> connection_task(TaskState state) {
    auto executor = co_await asio::this_coro::executor;
    vt_processor::VtProcessor processor;
    // (No structured bindings in this coroutine: GCC 12 does not keep them in
    // the coroutine frame across a suspension.)
    auto outgoing = channel::unbounded_channel<SharedString>();
    auto& outgoing_rx = outgoing.second;
    auto queue = std::make_shared<OutgoingQueue>(std::move(outgoing.first));

    std::string connecting = "Connecting to " + state.address + "...";
    (void)state.action_tx.send(RuntimeAction::Echo{make_shared_string(connecting)});
    TLOG_INFO(kTarget, "{}", connecting);

    tcp::socket socket(executor);
    bool connected = false;
    std::error_code failure;
    {
        // One bound for the name lookup and the connect together: the player
        // waits for both.
        asio::steady_timer deadline(executor);
        deadline.expires_after(state.connect_timeout);
        tcp::resolver resolver(executor);
        std::string service = std::to_string(state.port);
        auto resolving = resolver.async_resolve(state.host, service, kNoError);
        auto lookup_limit = deadline.async_wait(kNoError);
        auto lookup = std::move(resolving) || std::move(lookup_limit);
        auto looked_up = co_await std::move(lookup);
        tcp::resolver::results_type endpoints;
        if (looked_up.index() == 1) {
            failure = asio::error::timed_out;
        } else {
            failure = std::get<0>(std::get<0>(looked_up));
            endpoints = std::get<1>(std::get<0>(looked_up));
            if (!failure && endpoints.empty()) failure = asio::error::host_not_found;
        }
        if (!state.stop->stopped && !failure) {
            // A newer attempt (or the session's end) cancels this one while it
            // is pending: a server that holds attempts open never sees more
            // than the newest.
            auto stopped = state.stop->timer.async_wait(kNoError);
            auto connect_limit = deadline.async_wait(kNoError);
            auto attempt =
                std::move(stopped) || asio::async_connect(socket, endpoints, kNoError) || std::move(connect_limit);
            auto ended = co_await std::move(attempt);
            if (ended.index() == 1) {
                failure = std::get<0>(std::get<1>(ended));
                connected = !failure;
            } else if (ended.index() == 2) {
                failure = asio::error::timed_out;
            }
        }
    }

    if (state.stop->stopped) {
        // Replaced before it was up (or up in the same instant): its socket is
        // closed unused and nothing of it reaches the session.
        TLOG_INFO(kTarget, "Connection attempt to {} cancelled", state.address);
        std::error_code ignored;
        socket.close(ignored);
    } else if (!connected) {
        std::string cause = connect_failure(failure, state.connect_timeout);
        TLOG_WARN(kTarget, "Connection to {} failed: {}", state.address, cause);
        if (!state.action_tx.send(RuntimeAction::Echo{make_shared_string("Connection failed: " + cause)}))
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
        set_slot(*state.slot, std::weak_ptr<OutgoingQueue>(queue));
        (void)state.action_tx.send(RuntimeAction::Connected{});

        // The stop: a new connection, or the session's end.
        std::optional<std::string> lost;
        if (!state.stop->stopped) {
            // Whichever ends first (the stop signal, the server closing, a
            // failed write) ends the others.
            auto stopped = state.stop->timer.async_wait(kNoError);
            auto running = std::move(stopped) || read_from_server(socket, processor, state.action_tx) ||
                           write_to_server(socket, outgoing_rx, *queue);
            auto ended = co_await std::move(running);
            if (ended.index() == 1) lost = std::move(std::get<1>(ended));
            if (ended.index() == 2) lost = std::move(std::get<2>(ended));
        }
        if (lost)
            TLOG_INFO(kTarget, "Connection to {} lost: {}", state.address, *lost);
        else
            TLOG_INFO(kTarget, "Connection to {} closed", state.address);

        if (!state.stop->end_reported) report_end(state.action_tx);
        std::error_code ignored;
        socket.close(ignored);
    }
    set_slot(*state.slot, std::nullopt);
}

}  // namespace

std::string connect_failure(const std::error_code& error, std::chrono::milliseconds timeout) {
    namespace e = asio::error;
    if (error == e::connection_refused) return "connection refused";
    if (error == e::host_not_found || error == e::no_data) return "host not found";
    if (error == e::host_not_found_try_again) return "host not found (the name service did not answer)";
    if (error == e::timed_out) return "timed out after " + duration_text(timeout);
    if (error == e::network_unreachable) return "network unreachable";
    if (error == e::host_unreachable) return "host unreachable";
    return error.message();
}

Connection::Connection(ActionSender action_tx, asio::any_io_executor executor,
                       std::chrono::milliseconds connect_timeout)
    : action_tx_(std::move(action_tx)),
      executor_(std::move(executor)),
      connect_timeout_(connect_timeout),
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
        connected = outgoing_slot_->queue.has_value();
    }
    if (connected && !stop_tx_->end_reported) {
        stop_tx_->end_reported = true;
        report_end(action_tx_);
    }
    stop_tx_->raise();
}

void Connection::connect(const std::string& host, uint16_t port) {
    TaskState state{host,    port,   host + ":" + std::to_string(port), connect_timeout_, action_tx_, nullptr,
                    nullptr, nullptr};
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

Result<void> Connection::write(SharedString line) {
    std::shared_lock lock(outgoing_slot_->lock);
    if (!outgoing_slot_->queue) return make_error(std::string(kNoSocketError));
    auto queue = outgoing_slot_->queue->lock();
    if (!queue) return make_error("Socket tx is not upgradeable");
    if (queue->bytes.load() >= kOutgoingLimit)
        return make_error(fmt::format("The server is not reading: {} KiB wait to be sent, this line was not sent",
                                      queue->bytes.load() / 1024));
    size_t size = line->size();
    queue->bytes.fetch_add(size);
    if (!queue->lines.send(std::move(line))) {
        queue->bytes.fetch_sub(size);
        return make_error(std::string(kNoSocketError));
    }
    return {};
}

}  // namespace tavrin_core::session::connection
