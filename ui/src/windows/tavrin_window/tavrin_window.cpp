/*
 * Carries out the window's messages: update() sends each to its handler, and the toolbar's are
 * handled here. A handler changes the window's state directly and returns what remains to be done,
 * as a task whose messages come back to update(), an event for the application, or neither.
 */
#include "ui/src/windows/tavrin_window/tavrin_window.h"

#include "platform/logging/src/logging.h"

namespace tavrin_ui::windows::tavrin_window {

namespace {
constexpr const char* kTarget = kLogTarget;
}  // namespace

// A copied counter still shares its number with the original, so windows given copies of one
// counter do not repeat each other's ids.
TavrinWindow::TavrinWindow(SessionIdCounter session_ids) : next_session_id(std::move(session_ids)) {}

// The message is taken by value and visited by mutable reference, so handlers can move the payload
// out. The static_assert in the last branch stops a new message kind from silently being treated
// as a session event.
TavrinWindow::Update TavrinWindow::update(Message message) {
    return std::visit(
        [&]<class M>(M& msg) -> Update {
            if constexpr (std::is_same_v<M, Message::ToolbarAction>) {
                return on_toolbar(msg.msg);
            } else if constexpr (std::is_same_v<M, Message::ModalMessage>) {
                return on_modal_message(std::move(msg.msg));
            } else if constexpr (std::is_same_v<M, Message::ModalEvent>) {
                return on_modal_event(std::move(msg.event));
            } else if constexpr (std::is_same_v<M, Message::CloseModal>) {
                modal.reset();
                return {};
            } else if constexpr (std::is_same_v<M, Message::SessionPaneUserAction>) {
                return on_pane_message(msg.session_id, std::move(msg.msg));
            } else {
                static_assert(std::is_same_v<M, Message::SessionEvent>);
                return on_session_event(std::move(msg.event));
            }
        },
        message.value);
}

TavrinWindow::Update TavrinWindow::on_toolbar(toolbar::Message msg) {
    // Any toolbar press withdraws the API key notice; only a map editor press that finds no map
    // store sets it again below.
    map_needs_api_key = false;
    switch (msg) {
        case toolbar::Message::ToggleExpand: toolbar_expanded = !toolbar_expanded; return {};
        case toolbar::Message::ConnectPressed:
            // A second press replaces the open dialog by a fresh one.
            modal = modal::Modal::connect_dialog();
            return {for_dialog(modal::Modal::initial_task())};
        case toolbar::Message::AutomationsPressed: {
            // Checked here, although active_pane() would also return null, so that an ordinary
            // press without a session leaves a note in the log.
            if (!active_session) {
                TLOG_INFO(kTarget, "AutomationsPressed ignored - no active session");
                return {};
            }
            auto* pane = active_pane();
            if (!pane) return {};
            return {{}, Event{Event::OpenScriptEditor{tavrin_core::make_shared_string(pane->server_name())}}};
        }
        case toolbar::Message::MapEditorPressed: {
            if (!active_session) {
                TLOG_INFO(kTarget, "MapEditorPressed ignored - no active session");
                return {};
            }
            auto* pane = active_pane();
            // Until its settings are read a pane cannot tell whether it has a map.
            if (!pane || !pane->params()) return {};
            // A session without a map store (no API key) has no map editor.
            if (!pane->map_reader()) {
                map_needs_api_key = true;
                return {};
            }
            return {{}, Event{Event::OpenMapEditor{*pane->map_reader()}}};
        }
    }
    // Each case above returns, so this is reached only by a value outside the listed ones, which
    // does nothing.
    return {};
}

}  // namespace tavrin_ui::windows::tavrin_window
