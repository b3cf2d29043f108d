#pragma once
// One session in a main window: the pane has the core make the session's
// parameters (its map store among them) from the settings and the profile, read
// on a worker (the session starts once they arrive), turns the session's
// events into its scroll-back, connection flag and hotkey table, sends the
// server's definitions (read by the core's `load_definitions` on a worker) and
// the connect request when the session is ready, and turns the player's
// commands into actions on the session's queue. The session holds a command
// given before it has its definitions (at the start, and from each reload)
// until they are in place, so none skips an alias; the pane keeps only those
// given before the session gave it a queue. Every file the pane needs (settings,
// profile, server, definitions) is read on a worker, never in an update.
//
// Plain state on the UI thread, no widgets (the view is session_pane/view.h).
// The pane is moved, never copied; destroying it asks its session to shut down.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/session.h"
#include "core/src/session/definitions.h"
#include "core/src/session/events.h"
#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"
#include "core/src/terminal_buffer.h"
#include "jsx_widgets/src/widget.h"
#include "map/src/mapper/reader.h"
#include "map/src/models/ids.h"
#include "platform/gui/src/task.h"
#include "ui/src/components/session_input.h"

namespace tavrin_ui::components::session_pane {

using jsx_widgets::widget::JsxRoot;
using tavrin_core::SharedString;
using tavrin_core::session::HotkeyId;
using tavrin_core::session::SessionId;
using tavrin_core::session::SessionParams;
using tavrin_core::session::runtime::ActionSender;
using tavrin_core::terminal_buffer::Selection;
using tavrin_core::terminal_buffer::TerminalBuffer;
using tavrin_map::mapper::MapReader;

inline constexpr const char* kLogTarget = "tavrin_ui::components::session_pane";

struct Message {
    struct Close {};
    struct Activate {};
    // The player clicked into the input line, which took the keyboard.
    struct InputFocused {};
    struct Input {
        session_input::Message msg;
    };
    struct SessionEvent {
        tavrin_core::session::SessionEvent event;
    };
    struct Reload {};
    struct Reconnect {};
    struct WidgetMessage {};
    // The server's definitions, read on a worker after the session became ready.
    struct DefinitionsLoaded {
        uint64_t generation = 0;
        tavrin_core::session::LoadedDefinitions definitions;
    };
    // The session's parameters, made on a worker from the settings and the profile.
    struct ParamsRead {
        std::shared_ptr<const SessionParams> params;
    };
    // What a connect needs, read on a worker from the server and profile files.
    struct ConnectRead {
        tavrin_core::session::runtime::RuntimeAction::Connect connect;
    };

    using Value = std::variant<Close, Activate, InputFocused, Input, SessionEvent, Reload, Reconnect, WidgetMessage,
                               DefinitionsLoaded, ParamsRead, ConnectRead>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

// What the pane asks of its window, which holds the panes, the active one and
// the map.
struct Event {
    struct Close {};
    // Makes the pane the active one and gives it the keyboard.
    struct Activate {};
    // Makes the pane the active one; the keyboard is there already.
    struct InputFocused {};
    // A script set the player's place on the map: for the map editors.
    struct SetCurrentLocation {
        tavrin_map::models::AreaId area_id;
        std::optional<tavrin_map::models::RoomNumber> room_number;
    };

    using Value = std::variant<Close, Activate, InputFocused, SetCurrentLocation>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

struct Update {
    gui::Task<Message> task;
    std::optional<Event> event;
};

// The session's action queue as the pane holds it: absent until the session is
// ready; when the holder goes (the pane is dropped) the session is told to shut
// down. Moving it leaves the source empty, so only the live pane shuts down.
class RuntimeLink {
public:
    RuntimeLink() = default;
    RuntimeLink(RuntimeLink&& other) noexcept : sender_(std::exchange(other.sender_, std::nullopt)) {}
    RuntimeLink& operator=(RuntimeLink&& other) noexcept;
    ~RuntimeLink() { shutdown(); }

    const std::optional<ActionSender>& sender() const { return sender_; }
    // Replaces (and releases) any earlier sender.
    void set(ActionSender sender) { sender_ = std::move(sender); }

private:
    void shutdown();
    std::optional<ActionSender> sender_;
};

class SessionPane {
public:
    // The pane, and the task that reads the settings and the profile on a worker
    // and has the core make the session's parameters (`ParamsRead`). Never fails.
    static std::pair<SessionPane, gui::Task<Message>> create(SessionId session_id, std::string server_name,
                                                             std::string profile_name);
    SessionPane(SessionPane&&) = default;
    SessionPane& operator=(SessionPane&&) = default;

    // Every message kind is handled here by name; what only the window can do
    // comes back as the event.
    Update update(Message msg);

    SessionId session_id() const { return session_id_; }
    const std::string& server_name() const { return server_name_; }
    const std::string& profile_name() const { return profile_name_; }
    // What the map views read of the session's map store, if it has one.
    const std::optional<MapReader>& map_reader() const { return map_reader_; }
    // Null until they are read; the session starts once they are there.
    const std::shared_ptr<const SessionParams>& params() const { return params_; }
    const JsxRoot& jsx_root() const { return jsx_root_; }
    const std::shared_ptr<TerminalBuffer>& buffer() const { return buffer_; }
    const std::shared_ptr<Selection>& selection() const { return selection_; }
    const session_input::SessionInput& input() const { return input_; }
    // The input's text field, which the window focuses.
    const gui::WidgetId& input_id() const { return input_.input_id(); }
    bool connected() const { return connected_; }
    // Moves on whenever the buffer changes, so a view knows to lay out again.
    uint64_t buffer_revision() const { return buffer_revision_; }
    const std::optional<ActionSender>& runtime_sender() const { return runtime_.sender(); }

private:
    SessionPane(SessionId session_id, std::string server_name, std::string profile_name);

    gui::Task<Message> handle_input(session_input::Message msg);
    Update handle_session_event(tavrin_core::session::SessionEvent event);
    // Holds the sender and returns the work that reads the server's files.
    gui::Task<Message> runtime_ready(ActionSender sender);
    // Sends the definitions read, then connects unless connected.
    gui::Task<Message> definitions_loaded(Message::DefinitionsLoaded loaded);
    // Reads what a connect needs on a worker, unless the definitions are awaited.
    gui::Task<Message> reconnect();
    // Sends the connect read, unless a reload made the definitions awaited meanwhile.
    void connect(Message::ConnectRead read);
    // Sends a command or a hotkey run; before the session gave its queue it
    // waits here, to go out when the queue comes, in the order given.
    void send_command(tavrin_core::session::runtime::RuntimeAction action);

    std::string server_name_;
    std::string profile_name_;
    // Before the input, which reads it for completion.
    std::shared_ptr<TerminalBuffer> buffer_;
    session_input::SessionInput input_;
    std::shared_ptr<const SessionParams> params_;
    std::optional<MapReader> map_reader_;
    std::shared_ptr<Selection> selection_;
    JsxRoot jsx_root_;
    RuntimeLink runtime_;
    SessionId session_id_;
    bool connected_ = false;
    uint64_t buffer_revision_ = 0;
    // Counts the loads of definitions begun; only the latest one is sent.
    uint64_t definitions_generation_ = 0;
    // From the start, and from each reload, until the latest load is sent: a
    // connect waits for it.
    bool awaiting_definitions_ = true;
    bool reconnect_after_load_ = false;
    // Commands given before the session gave its queue, in order.
    std::vector<tavrin_core::session::runtime::RuntimeAction> unsent_commands_;
};

}  // namespace tavrin_ui::components::session_pane
