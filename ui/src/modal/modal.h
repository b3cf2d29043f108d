#pragma once
// The one dialog a main window can show over its content: the connect dialog.
// The window holds it as an optional `Modal`, wraps the dialog's messages as
// modal::Message and acts on its events (modal::Event). UI thread only.

#include <optional>
#include <utility>
#include <variant>

#include "core/src/tagged_union.h"
#include "platform/gui/src/task.h"
#include "ui/src/modal/connect.h"

namespace tavrin_ui::modal {

struct Message {
    struct Connect {
        connect::Message msg;
    };
    using Value = std::variant<Connect>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

struct Event {
    struct Connect {
        connect::Event event;
    };
    using Value = std::variant<Connect>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

class Modal {
public:
    struct Update {
        gui::Task<Message> task;
        std::optional<Event> event;
    };

    // A fresh connect dialog; run initial_task() right after.
    static Modal connect_dialog() { return Modal(); }
    // Lists the servers.
    static gui::Task<Message> initial_task();

    Update update(Message msg);

    // The connect dialog's state (the only kind there is).
    const connect::State& connect_state() const { return connect_; }
    connect::State& connect_state() { return connect_; }

private:
    Modal() = default;
    connect::State connect_;
};

// A dialog task as the host's: each message wrapped as modal::Message::Connect.
gui::Task<Message> wrap(gui::Task<connect::Message> task);

}  // namespace tavrin_ui::modal
