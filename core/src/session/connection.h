#pragma once
// A session's handle on its TCP connection. Each `connect` starts one task on
// the session thread's executor: it resolves and connects, then reads and
// writes side by side. The reader decodes every byte it reads through the VT
// decoder into actions on the session's first queue; the writer sends the
// session's outgoing lines. Neither waits on the other: a server that stops
// reading does not stop our reading, and one that stops writing does not hold
// up our commands.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

#include <asio.hpp>

#include "core/src/error.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/shared_string.h"

namespace tavrin_core::session::connection {

using runtime::ActionSender;

// Text waiting to be written to a server that is not reading. A line sent
// while this much waits is refused with an error the session shows: never
// dropped unseen, and the lines that do go keep their order.
inline constexpr size_t kOutgoingLimit = size_t{1} << 20;
// Why a line cannot be written while no connection is up (none yet, still
// connecting, or ended).
inline constexpr std::string_view kNoSocketError = "Socket no longer exists";
// The most one read from the socket takes.
inline constexpr size_t kReadSize = 65536;
// How long a connection attempt (name lookup and connect) may take before it
// fails as timed out. A server that is up answers within a second even far
// away; 30 s still lets the system resend an unanswered SYN four times (after
// 1, 3, 7 and 15 s), where its own limit left the player waiting over two minutes.
inline constexpr std::chrono::seconds kConnectTimeout{30};
// Actions waiting for the session's action loop (a pane that is not taking its
// lines holds the loop up) past which the task stops reading the socket, so
// TCP slows the server down; it reads again once the loop has taken half.
inline constexpr size_t kIncomingLimit = 4096;

// The current task's outgoing queue, shared with the session.
struct OutgoingSlot;

// The stop signal of one task: raised by `connect` on the next task or by the
// end of the `Connection`. Lives on the session thread only.
struct StopSignal;

// Why an attempt failed, in a player's words: "connection refused", "host not
// found", "timed out after 30 s", "network unreachable", or the system's text.
std::string connect_failure(const std::error_code& error, std::chrono::milliseconds timeout);

class Connection {
public:
    // No task yet, an empty slot, no on-connect callback.
    Connection(ActionSender action_tx, asio::any_io_executor executor,
               std::chrono::milliseconds connect_timeout = kConnectTimeout);
    // Stops the task started last; it ends at its next wait. An attempt still
    // pending is cancelled: its socket is closed and it reports nothing more.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The next task sends `RuntimeAction::Send` with `text` once it is up.
    void on_connect(ActionSender action_tx, SharedString text);
    // Stops the previous task, if any (cancelling its attempt if still
    // pending), and starts a new one. A failed attempt shows "Connection
    // failed: " and why (`connect_failure`) and logs it as a warning; the end
    // of a connection that was up is logged, with its cause, as information.
    void connect(const std::string& host, uint16_t port);
    // Stops the task (cancelling its attempt if still pending) and, if it was
    // connected, reports its end (Disconnected, "Connection lost") now rather
    // than when the task next wakes: what the session sends after this call is
    // reported after that end.
    void end_now();

    // Queues one line (ending in CR LF) for the current task's socket. Fails
    // when there is no connection or too much already waits (`kOutgoingLimit`).
    Result<void> write(SharedString line);

private:
    std::shared_ptr<StopSignal> stop_tx_;
    ActionSender action_tx_;
    asio::any_io_executor executor_;
    std::chrono::milliseconds connect_timeout_;
    std::shared_ptr<OutgoingSlot> outgoing_slot_;
    std::function<void()> on_connect_callback_;
};

}  // namespace tavrin_core::session::connection
