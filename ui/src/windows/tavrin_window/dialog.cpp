// The main window's side of the connect dialog: its messages, and its events,
// of which Connect creates a session pane.

#include "core/src/tagged_union.h"
#include "platform/logging/src/logging.h"
#include "ui/src/windows/tavrin_window/tavrin_window.h"

namespace tavrin_ui::windows::tavrin_window {

gui::Task<Message> for_dialog(gui::Task<modal::Message> task) {
    return std::move(task).map([](modal::Message msg) { return Message{Message::ModalMessage{std::move(msg)}}; });
}

TavrinWindow::Update TavrinWindow::on_modal_message(modal::Message msg) {
    // A result that arrives after the dialog was closed has nowhere to go.
    if (!modal) return {};
    auto out = modal->update(std::move(msg));
    if (out.event) return on_modal_event(std::move(*out.event));
    return {std::nullopt, for_dialog(std::move(out.task))};
}

TavrinWindow::Update TavrinWindow::on_modal_event(modal::Event event) {
    const auto& dialog_event = std::get<modal::Event::Connect>(event.value).event;
    if (auto* connect = tavrin_core::get_if<modal::connect::Event::Connect>(dialog_event)) {
        TLOG_INFO(kLogTarget, "Connect requested for {} on {}", connect->profile, connect->server);
        auto focus = open_session_pane(connect->server, connect->profile);
        modal.reset();
        return {std::nullopt, std::move(focus)};
    }
    modal.reset();
    return {};
}

}  // namespace tavrin_ui::windows::tavrin_window
