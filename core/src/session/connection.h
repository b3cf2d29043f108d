#pragma once
// A session's handle on its TCP connection. Each `connect` starts one task on
// the session thread's executor: it resolves and connects, decodes every byte
// it reads through the VT decoder into actions on the session's first queue,
// and writes the session's outgoing lines to the socket.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <shared_mutex>
#include <string>

#include <asio.hpp>

#include "core/src/session/channel.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/shared_string.h"

namespace tavrin_core::session::connection {

using runtime::ActionSender;

// Lines for the socket, each already ending in CR LF.
using OutgoingSender = channel::UnboundedSender<SharedString>;

// How the session reaches the current task's socket: a weak handle on the
// task's sender, present only while the task is connected.
struct OutgoingSlot {
    std::shared_mutex lock;
    std::optional<std::weak_ptr<const OutgoingSender>> sender;
};

// The stop signal of one task: raised by `connect` on the next task or by the
// end of the `Connection`. Lives on the session thread only.
struct StopSignal;

class Connection {
public:
    // No task yet, an empty slot, no on-connect callback.
    Connection(ActionSender action_tx, asio::any_io_executor executor);
    // Stops the task started last; it ends at its next wait.
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // The next task sends `RuntimeAction::Send` with `text` once it is up.
    void on_connect(ActionSender action_tx, SharedString text);
    // Stops the previous task, if any, and starts a new one.
    void connect(const std::string& host, uint16_t port);
    // Stops the task and, if it was connected, reports its end (Disconnected,
    // "Connection lost") now rather than when the task next wakes: what the
    // session sends after this call is reported after that end.
    void end_now();

    const std::shared_ptr<OutgoingSlot>& outgoing_slot() const { return outgoing_slot_; }

private:
    std::shared_ptr<StopSignal> stop_tx_;
    ActionSender action_tx_;
    asio::any_io_executor executor_;
    std::shared_ptr<OutgoingSlot> outgoing_slot_;
    std::function<void()> on_connect_callback_;
};

}  // namespace tavrin_core::session::connection
