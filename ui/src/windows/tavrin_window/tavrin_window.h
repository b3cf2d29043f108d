#pragma once
// One main window: the toolbar's expanded flag, the dialog over the window, the
// session panes and the active one. Plain state: no widgets (the view is
// view.h). Runs on the UI thread only.

#include <memory>
#include <optional>
#include <variant>

#include "core/src/session/ids.h"
#include "core/src/shared_string.h"
#include "map/src/mapper.h"
#include "map/src/models/ids.h"
#include "platform/gui/src/subscription.h"
#include "platform/gui/src/task.h"
#include "ui/src/toolbar/toolbar.h"

namespace tavrin_ui::windows::tavrin_window {

using tavrin_core::session::SessionId;

struct Message {
    struct ToolbarAction {
        toolbar::Message msg;
    };
    // The overlay behind the dialog was pressed.
    struct CloseModal {};

    std::variant<ToolbarAction, CloseModal> value;
};

// What a main window asks of the application.
struct Event {
    struct MapperLocationChanged {
        tavrin_map::models::AreaId area_id;
        std::optional<tavrin_map::models::RoomNumber> room_number;
    };
    struct OpenScriptEditor {
        tavrin_core::SharedString server_name;
    };
    struct OpenMapEditor {
        tavrin_map::mapper::Mapper mapper;
    };

    std::variant<MapperLocationChanged, OpenScriptEditor, OpenMapEditor> value;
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
        std::optional<Event> event;
        gui::Task<Message> task;
    };

    // A window on its own counter (tests), or on the application's shared one.
    explicit TavrinWindow(SessionIdCounter session_ids = {});

    Update update(Message message);
    gui::Subscription<Message> subscription() const;

    std::optional<SessionId> active_session;
    SessionIdCounter next_session_id;
    bool toolbar_expanded = true;

private:
    Update on_toolbar(toolbar::Message msg);
};

}  // namespace tavrin_ui::windows::tavrin_window
