#include "ui/src/windows/tavrin_window/tavrin_window.h"

#include "platform/logging/src/logging.h"

namespace tavrin_ui::windows::tavrin_window {

namespace {
constexpr const char* kTarget = "tavrin_ui::windows::tavrin_window";
}  // namespace

TavrinWindow::TavrinWindow(SessionIdCounter session_ids) : next_session_id(std::move(session_ids)) {}

TavrinWindow::Update TavrinWindow::update(Message message) {
    return std::visit(
        [&]<class M>(M& msg) -> Update {
            if constexpr (std::is_same_v<M, Message::ToolbarAction>) {
                return on_toolbar(msg.msg);
            } else {
                static_assert(std::is_same_v<M, Message::CloseModal>);
                return {};
            }
        },
        message.value);
}

TavrinWindow::Update TavrinWindow::on_toolbar(toolbar::Message msg) {
    switch (msg) {
        case toolbar::Message::ToggleExpand: toolbar_expanded = !toolbar_expanded; return {};
        case toolbar::Message::ConnectPressed: return {};
        case toolbar::Message::AutomationsPressed:
            if (!active_session) TLOG_INFO(kTarget, "AutomationsPressed ignored - no active session");
            return {};
        case toolbar::Message::MapEditorPressed:
            if (!active_session) TLOG_INFO(kTarget, "MapEditorPressed ignored - no active session");
            return {};
    }
    return {};
}

gui::Subscription<Message> TavrinWindow::subscription() const { return gui::Subscription<Message>::none(); }

}  // namespace tavrin_ui::windows::tavrin_window
