#pragma once
// One main window: the toolbar's expanded flag, the dialog over the window, the
// session panes and the active one. Plain state: no widgets (the view is
// view.h). Runs on the UI thread only.

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/src/session/events.h"
#include "core/src/session/ids.h"
#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"
#include "map/src/mapper/reader.h"
#include "map/src/models/ids.h"
#include "platform/gui/src/subscription.h"
#include "platform/gui/src/task.h"
#include "ui/src/components/session_pane.h"
#include "ui/src/modal/modal.h"
#include "ui/src/toolbar/toolbar.h"

namespace tavrin_ui::windows::tavrin_window {

using tavrin_core::session::SessionId;
inline constexpr const char* kLogTarget = "tavrin_ui::windows::tavrin_window";
namespace session_pane = components::session_pane;

struct Message {
    struct ToolbarAction {
        toolbar::Message msg;
    };
    struct ModalMessage {
        modal::Message msg;
    };
    // What the dialog asked for, handled by the window's own update.
    struct ModalEvent {
        modal::Event event;
    };
    // The overlay behind the dialog was pressed.
    struct CloseModal {};
    struct SessionPaneUserAction {
        SessionId session_id;
        session_pane::Message msg;
    };
    struct SessionEvent {
        tavrin_core::session::TaggedSessionEvent event;
    };

    using Value =
        std::variant<ToolbarAction, ModalMessage, ModalEvent, CloseModal, SessionPaneUserAction, SessionEvent>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

// What a main window asks of the application.
struct Event {
    struct SetCurrentLocation {
        tavrin_map::models::AreaId area_id;
        std::optional<tavrin_map::models::RoomNumber> room_number;
    };
    struct OpenScriptEditor {
        tavrin_core::SharedString server_name;
    };
    struct OpenMapEditor {
        tavrin_map::mapper::MapReader mapper;
    };

    using Value = std::variant<SetCurrentLocation, OpenScriptEditor, OpenMapEditor>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

// Session ids key the process-wide session registry, so all main windows take them
// from one counter that the application shares with each (the first id is 0).
class SessionIdCounter {
public:
    SessionIdCounter() : next_(std::make_shared<SessionId>(SessionId{0})) {}
    // The id the next pane gets.
    SessionId peek() const { return *next_; }
    SessionId take() { return SessionId{next_->value++}; }

private:
    std::shared_ptr<SessionId> next_;
};

class TavrinWindow {
public:
    struct Update {
        gui::Task<Message> task;
        std::optional<Event> event;
    };

    // A window on its own counter (tests), or on the application's shared one.
    explicit TavrinWindow(SessionIdCounter session_ids = {});

    Update update(Message message);
    // Per pane, its session's events, then per pane, its script widgets' changes.
    gui::Subscription<Message> subscription() const;
    // Makes the pane active; the task focuses its input line.
    gui::Task<Message> set_active_session(SessionId id);
    // A new pane with the next session id, made active, with the toolbar
    // collapsed; the task reads its session's parameters and focuses its input line.
    gui::Task<Message> open_session_pane(std::string server_name, std::string profile_name);

    std::optional<modal::Modal> modal;
    // Every open session, in creation order.
    std::vector<session_pane::SessionPane> session_panes;
    std::optional<SessionId> active_session;
    SessionIdCounter next_session_id;
    bool toolbar_expanded = true;
    // "Map Editor" was pressed for an active session without a map store (no
    // api_key): the toolbar says why until the next press or another pane is
    // made active.
    bool map_needs_api_key = false;

private:
    Update on_toolbar(toolbar::Message msg);
    Update on_modal_message(modal::Message msg);
    Update on_modal_event(modal::Event event);
    Update on_pane_message(SessionId id, session_pane::Message msg);
    Update on_session_event(tavrin_core::session::TaggedSessionEvent tagged);
    // Where what a pane asks of the window is done.
    Update after_pane_update(SessionId id, session_pane::Update update);
    session_pane::SessionPane* find_pane(SessionId id);
    // The active session's pane; logs when the active id has none.
    session_pane::SessionPane* active_pane();
};

// A pane's task as its window's: each message tagged with the pane's session id.
gui::Task<Message> for_pane(SessionId id, gui::Task<session_pane::Message> task);
// The dialog's task as its window's.
gui::Task<Message> for_dialog(gui::Task<modal::Message> task);

}  // namespace tavrin_ui::windows::tavrin_window
