#include "ui/src/windows/tavrin_window/view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/src/assets/fonts.h"
#include "ui/src/modal/view.h"

namespace tavrin_ui::windows::tavrin_window {

TavrinWindowView::TavrinWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    setObjectName("tavrin_window");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new toolbar::ToolbarView(
        theme, gui::map_send<toolbar::Message, Message>(send_, [](toolbar::Message m) { return Message{Message::ToolbarAction{m}}; }),
        this);
    column->addWidget(toolbar_);

    empty_ = new QLabel("no active sessions", this);
    empty_->setFont(assets::fonts::text_font());
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);

    // Over everything else, shown only while the window has a dialog.
    modal_ = new modal::ModalView(
        theme, gui::map_send<modal::Message, Message>(send_, [](modal::Message m) { return Message{Message::ModalMessage{std::move(m)}}; }),
        [send = send_] { send(Message{Message::CloseModal{}}); }, this);
}

void TavrinWindowView::sync(const TavrinWindow& state) {
    toolbar_->sync(state.toolbar_expanded, state.active_session.has_value());
    modal_->sync(state.modal);
}

}  // namespace tavrin_ui::windows::tavrin_window
