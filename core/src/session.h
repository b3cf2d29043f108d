#pragma once
// Starting a session: its parameters (`session_params` makes them from what
// the pane knows), and `spawn`, which gives the stream of the session's events
// and starts the session when the stream is first read. At exit,
// `join_runtime_threads` waits for the session threads.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "core/src/models/settings.h"
#include "core/src/session/events.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/shared_string.h"
#include "jsx_widgets/src/widget.h"
#include "map/src/mapper/reader.h"
#include "platform/js_runtime/src/script_limits.h"

namespace tavrin_map::mapper {
class Mapper;
}

namespace tavrin_core::session {

// The read-only parameters of one session, shared by pointer.
struct SessionParams {
    SharedString server_name;
    SharedString profile_name;
    SharedString caption;  // empty when the profile could not be read
    jsx_widgets::widget::JsxRoot jsx_root;
    // The map store, when the settings hold the map service's key. By pointer,
    // so that what includes this header does not compile the store.
    std::shared_ptr<const tavrin_map::mapper::Mapper> mapper;
    SessionId session_id;
    // How long a script may run without returning to the event loop, and how
    // large the session's script heap may grow.
    js_runtime::ScriptLimits script_limits{.run_time = std::chrono::seconds(5), .heap_bytes = std::size_t{256} << 20};
    // How long the session's own text waits for the end of a server line still
    // arriving, and how long a line's pieces sit before the line is a prompt;
    // nothing for the session's own wait.
    std::optional<std::chrono::milliseconds> line_end_wait;

    // What a view reads of the map store; nothing when the session has none.
    std::optional<tavrin_map::mapper::MapReader> map_reader() const;

    // Parameters are one session's identity: they compare and hash by id alone.
    bool operator==(const SessionParams& other) const { return session_id == other.session_id; }
};

// The parameters of a new session of `server_name` played as `profile_name`,
// sharing the pane's `jsx_root`: the profile's caption (empty when it cannot be
// read), and a map store on the map service when `settings` hold its key.
// Reads the profile; never fails.
std::shared_ptr<const SessionParams> session_params(SessionId session_id, std::string server_name,
                                                    std::string profile_name,
                                                    const models::settings::Settings& settings,
                                                    jsx_widgets::widget::JsxRoot jsx_root);

// The events of one session. The first `next` or `try_next` runs the start-up:
// it shows "Loading session..." and starts the session (`Runtime::start`: the
// registry entry, then the thread). Read from one thread at a time; `stop` may
// be called from any thread.
//
// A UI thread reads without blocking: `set_wake`, then `try_next` until it comes
// back empty each time the wake-up arrives, and `finished` once it does.
class SessionStream {
public:
    SessionStream(SessionStream&&) = delete;
    // The receiving end goes with the stream: the session ends (see `stop`).
    ~SessionStream();

    // Waits for the next event; nothing once the session has ended and its
    // last sender is gone.
    std::optional<TaggedSessionEvent> next();
    // The next event if one is waiting; never blocks.
    std::optional<TaggedSessionEvent> try_next();
    // The session has ended and every event has been read (or the stream was
    // stopped before it started).
    bool finished() const;
    // `wake` is called from any thread (the session's, or the caller's inside
    // `try_next`/`set_wake`) when an event becomes available, and once when the
    // stream ends; then not again until `try_next` has come back empty. It must
    // only post a call that drains the stream later; it may outlive the stream's
    // owner, so it must hold nothing that dies with it unguarded.
    void set_wake(std::function<void()> wake);
    // How many events are waiting to be read.
    size_t pending() const { return rx_.len(); }
    // The pane is gone: the session is asked to end, whether or not it got as
    // far as telling the pane it is ready. A stream not yet started never starts.
    void stop();

    const SessionParams& params() const { return *params_; }

private:
    friend std::unique_ptr<SessionStream> spawn(std::shared_ptr<const SessionParams> params);
    SessionStream(std::shared_ptr<const SessionParams> params, EventSender tx, EventReceiver rx);
    // Starts the session on the first read; false once stopped before it started.
    bool ensure_started();
    void start();

    std::shared_ptr<const SessionParams> params_;
    std::unique_ptr<EventSender> startup_tx_;  // until started (or stopped)
    EventReceiver rx_;
    mutable std::mutex mutex_;
    bool started_ = false;
    bool stopped_ = false;
    // Where the shutdown goes once the session runs (not the Runtime itself,
    // which holds an event sender and so would keep this stream open).
    std::optional<runtime::ActionSender> shutdown_tx_;
};

// Creates the session's event channel (see `EVENT_CHANNEL_CAPACITY`) and its stream.
std::unique_ptr<SessionStream> spawn(std::shared_ptr<const SessionParams> params);

namespace runtime {

// Waits for every session thread started so far, last started first. Until
// then a thread that ends is joined by the next one to end: of the closed
// sessions, only the last one's thread (and its stack) is left.
void join_runtime_threads();

}  // namespace runtime

}  // namespace tavrin_core::session

template <>
struct std::hash<tavrin_core::session::SessionParams> {
    size_t operator()(const tavrin_core::session::SessionParams& params) const noexcept {
        return std::hash<tavrin_core::session::SessionId>{}(params.session_id);
    }
};
