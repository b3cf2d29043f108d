#include "ui/src/windows/tavrin_window/view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "ui/src/assets/fonts.h"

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
}

void TavrinWindowView::sync(const TavrinWindow& state) {
    toolbar_->sync(state.toolbar_expanded, state.active_session.has_value());
}

}  // namespace tavrin_ui::windows::tavrin_window
