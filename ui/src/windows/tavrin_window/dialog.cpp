// The main window's side of the connect dialog: its messages, and its events,
// of which Connect creates a session pane.

#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"
#include "ui/src/windows/tavrin_window/tavrin_window.h"

namespace tavrin_ui::windows::tavrin_window {

// Wrapping each result as a ModalMessage brings it back through the window's update() to
// on_modal_message, which passes it to the dialog.
gui::Task<Message> for_dialog(gui::Task<modal::Message> task) {
    return std::move(task).map([](modal::Message msg) { return Message{Message::ModalMessage{std::move(msg)}}; });
}

// The dialog's update may yield both a task and an event. Handling the event can reset modal, so
// the dialog is not touched after that point, and the results are taken from the local out. The
// two tasks are then batched, since returning only the event's would lose the dialog's own.
TavrinWindow::Update TavrinWindow::on_modal_message(modal::Message msg) {
    // A result that arrives after the dialog was closed has nowhere to go.
    if (!modal) return {};
    auto out = modal->update(std::move(msg));
    auto dialog_task = for_dialog(std::move(out.task));
    if (!out.event) return {std::move(dialog_task)};
    Update handled = on_modal_event(std::move(*out.event));
    handled.task = gui::Task<Message>::batch(std::move(dialog_task), std::move(handled.task));
    return handled;
}

TavrinWindow::Update TavrinWindow::on_modal_event(modal::Event event) {
    using DialogEvent = modal::connect::Event;
    // The inner event is reached by reference, so it stays valid only as long as the event
    // parameter. The lambda accepts Connect alone: another kind of dialog event would not compile
    // until it is handled here.
    auto& dialog_event =
        std::visit([](modal::Event::Connect& connect) -> DialogEvent& { return connect.event; }, event.value);
    return std::visit(platform::variant::overloaded{
                          [&](DialogEvent::Connect& connect) -> Update {
                              TLOG_INFO(kLogTarget, "Connect requested for {} on {}", connect.profile, connect.server);
                              auto opened = open_session_pane(connect.server, connect.profile);
                              // connect belongs to the event and not to the dialog, so closing the
                              // dialog does not affect it.
                              modal.reset();
                              return {std::move(opened)};
                          },
                          [&](DialogEvent::CloseModalRequested&) -> Update {
                              modal.reset();
                              return {};
                          },
                      },
                      dialog_event.value);
}

}  // namespace tavrin_ui::windows::tavrin_window
