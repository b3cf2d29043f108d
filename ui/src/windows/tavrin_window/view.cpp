/*
 * Builds the window's widget tree and keeps it matched to a TavrinWindow state passed in from
 * outside. Data goes one way: sync() pushes state down into the toolbar, the session panes and the
 * dialog, while what the user does in them comes back as Message values through send_. The
 * children's own message types are wrapped into this window's Message on the way, so the children
 * need not know about the window.
 */
#include "ui/src/windows/tavrin_window/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include <algorithm>

#include "ui/src/assets/fonts.h"
#include "ui/src/components/session_pane/view.h"
#include "ui/src/modal/view.h"

namespace tavrin_ui::windows::tavrin_window {

TavrinWindowView::TavrinWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)), theme_(theme) {
    setObjectName("tavrin_window");
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The constructor argument send was moved into send_ above, so everything built from here on
    // must use the member.
    toolbar_ =
        new toolbar::ToolbarView(theme,
                                 gui::map_send<toolbar::Message, Message>(
                                     send_, [](toolbar::Message m) { return Message{Message::ToolbarAction{m}}; }),
                                 this);
    column->addWidget(toolbar_);

    empty_ = new QLabel("no active sessions", this);
    empty_->setFont(assets::fonts::text_font());
    empty_->setAlignment(Qt::AlignCenter);
    column->addWidget(empty_, 1);

    // Every pane at once, dividing the width equally.
    panes_ = new QWidget(this);
    panes_row_ = new QHBoxLayout(panes_);
    panes_row_->setContentsMargins(0, 0, 0, 0);
    panes_row_->setSpacing(0);
    column->addWidget(panes_, 1);
}

void TavrinWindowView::sync(const TavrinWindow& state) {
    toolbar_->sync(state.toolbar_expanded, state.active_session.has_value(), state.map_needs_api_key);
    sync_panes(state);
    // The dialog is built when first opened: most runs start without one.
    if (state.modal && !modal_) {
        modal_ = new modal::ModalView(
            theme_,
            gui::map_send<modal::Message, Message>(
                send_, [](modal::Message m) { return Message{Message::ModalMessage{std::move(m)}}; }),
            [send = send_] { send(Message{Message::CloseModal{}}); }, this);
    }
    // Runs with an empty state.modal too, so an existing dialog view learns that its dialog has
    // closed; the view itself is kept for the next one.
    if (modal_) modal_->sync(state.modal);
}

void TavrinWindowView::sync_panes(const TavrinWindow& state) {
    // Views of closed panes go; new panes get a view, in creation order.
    std::erase_if(pane_views_, [&](const auto& entry) {
        bool gone =
            std::ranges::none_of(state.session_panes, [&](const auto& p) { return p.session_id() == entry.first; });
        if (gone) delete entry.second;
        return gone;
    });
    for (const auto& pane : state.session_panes) {
        auto id = pane.session_id();
        auto it = std::ranges::find(pane_views_, id, &decltype(pane_views_)::value_type::first);
        if (it == pane_views_.end()) {
            auto* view = new components::session_pane::SessionPaneView(
                pane,
                gui::map_send<session_pane::Message, Message>(
                    send_,
                    [id](session_pane::Message m) {
                        return Message{Message::SessionPaneUserAction{id, std::move(m)}};
                    }),
                panes_);
            panes_row_->addWidget(view, 1);
            pane_views_.emplace_back(id, view);
            // emplace_back invalidates the end iterator held in it, so it is taken again before
            // use.
            it = std::prev(pane_views_.end());
        }
        it->second->sync(pane, state.toolbar_expanded, state.active_session == id);
    }
    const bool any = !state.session_panes.empty();
    empty_->setVisible(!any);
    panes_->setVisible(any);
}

}  // namespace tavrin_ui::windows::tavrin_window
