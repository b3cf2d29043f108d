#pragma once
// A running session's entry in the registry (`Runtime`): its names, the ends
// of its queues, and the start of its thread. What runs on that thread is
// private to the session (`runtime/inner.h`); `session.h` starts a session and
// waits for the threads at exit.

#include <chrono>
#include <memory>
#include <optional>
#include <utility>

#include "core/src/session/events.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/held_output.h"
#include "core/src/shared_string.h"
#include "jsx_widgets/src/widget.h"
#include "map/src/mapper.h"
#include "platform/js_runtime/src/script_limits.h"

namespace tavrin_core::session::runtime {

using jsx_widgets::widget::JsxRoot;
using tavrin_map::mapper::Mapper;

// The registry's entry for one running session. Immutable once made.
struct Runtime {
    SharedString server_name;
    SharedString profile_name;
    SharedString caption;
    // Keeps the session's event channel open while the entry lives. Held by
    // pointer: the sending end of a bounded channel awaits on asio.
    std::unique_ptr<const EventSender> event_tx;
    ActionSender action_tx;
    ActionSender script_action_tx;
    SessionId session_id;

    // Creates the two action queues (the first, then the second), enters the
    // session in the registry, then starts the session thread and records its
    // join handle; the thread's last step removes the entry. So a session is
    // in the registry exactly while its thread runs. A Shutdown sent on either
    // queue stops the session's scripts for good, a Reload sent from another
    // thread stops the one running: neither waits on user code.
    static std::shared_ptr<const Runtime> start(SharedString server_name, SharedString profile_name,
                                                SharedString caption, JsxRoot jsx_root, std::optional<Mapper> mapper,
                                                EventSender event_tx, SessionId session_id,
                                                js_runtime::ScriptLimits script_limits,
                                                std::chrono::milliseconds line_end_wait = HeldOutput::kLineEndWait);
    ~Runtime();

private:
    Runtime(SharedString server_name, SharedString profile_name, SharedString caption, EventSender event_tx,
            ActionSender action_tx, ActionSender script_action_tx, SessionId session_id);
};

}  // namespace tavrin_core::session::runtime
