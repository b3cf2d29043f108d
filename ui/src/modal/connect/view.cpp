/*
 * Builds the connect dialog once and afterwards fits it to a State: a column 200 wide with the
 * server list on the left, a stack of pages on the right. A sync first brings the list up to date,
 * then has one page filled from the state and puts it in front. The buttons made here only send a
 * message; what it changes shows at the next sync.
 */
#include "ui/src/modal/connect/view.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "ui/src/modal/connect/parts.h"

namespace tavrin_ui::modal::connect {

using namespace parts;

// Members are initialised in the order the header declares them, so send_ and pages_ are ready
// when the two sets of forms take them. Declared after the forms, pages_ would reach them unset.
ConnectView::ConnectView(gui::Send<Message> send, const tavrin_theme::Theme& theme, QWidget* parent)
    : QWidget(parent),
      send_(std::move(send)),
      pages_(new QStackedWidget(this)),
      server_forms_(send_, pages_),
      profile_forms_(send_, theme, pages_) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* left = new QWidget(this);
    left->setFixedWidth(200);
    auto* left_column = new QVBoxLayout(left);
    left_column->setContentsMargins(15, 15, 15, 15);
    left_column->setSpacing(10);
    left_column->addWidget(text("Connect", 24, left));
    auto* scroll = scroll_area(left);
    auto* list = new QWidget();
    server_buttons_ = new QVBoxLayout(list);
    server_buttons_->setContentsMargins(0, 0, 0, 0);
    server_buttons_->setSpacing(5);
    servers_placeholder_ = text({}, 0, list);
    server_buttons_->addWidget(servers_placeholder_);
    server_buttons_->addStretch(1);
    scroll->setWidget(list);
    left_column->addWidget(scroll, 1);
    new_server_ = button(
        "New Server", [this] { send_(Message::RequestCreateServer{}); }, left, Width::Fill);
    left_column->addWidget(new_server_);
    row->addWidget(left);

    auto* right = new QWidget(this);
    auto* right_column = new QVBoxLayout(right);
    right_column->setContentsMargins(15, 15, 15, 15);
    // The forms needed the stack before this column existed, so it moves over from the view.
    pages_->setParent(right);
    right_column->addWidget(pages_);
    row->addWidget(right, 1);

    for (QWidget* page : server_forms_.pages()) pages_->addWidget(page);
    for (QWidget* page : profile_forms_.pages()) pages_->addWidget(page);
    details_ = new ServerDetails(send_, pages_);
    pages_->addWidget(details_);
    nothing_selected_ = new QWidget(pages_);
    auto* nothing_column = new QVBoxLayout(nothing_selected_);
    nothing_column->setContentsMargins(0, 0, 0, 0);
    nothing_selected_text_ = text({}, 20, nothing_selected_);
    nothing_column->addWidget(nothing_selected_text_);
    nothing_column->addStretch(1);
    pages_->addWidget(nothing_selected_);
}

void ConnectView::sync_server_list(const State& state) {
    std::vector<std::string> names;
    for (const auto& server : state.servers) names.push_back(server.name);
    // shown_servers_ holds no value before the first sync, so even an empty list counts as a
    // change then. Later only another set or order of names rebuilds the buttons.
    if (shown_servers_ != names) {
        // Deleting a button also takes it out of the layout, which leaves the placeholder at index
        // 0 again.
        for (QPushButton* b : server_button_list_) delete b;
        server_button_list_.clear();
        int at = 0;
        for (const auto& name : names) {
            auto* b = button(
                qs(name), [this, name] { send_(Message::SelectServer{name}); }, servers_placeholder_->parentWidget(),
                Width::Fill);
            // Counting from 0 keeps the buttons above the placeholder and the stretch: two names
            // take 0 and 1, and the placeholder moves to 2.
            server_buttons_->insertWidget(at++, b);
            server_button_list_.push_back(b);
        }
        shown_servers_ = std::move(names);
    }
    servers_placeholder_->setVisible(state.servers.empty());
    set_text(servers_placeholder_, state.servers_loading ? "Loading servers..." : "No servers.");
    // While a profile form or confirmation is open the selection cannot change.
    const bool free = !state.profile_action;
    // Done on every sync, not just after a rebuild, because the names can stay the same while a
    // form opens or closes.
    for (QPushButton* b : server_button_list_) b->setEnabled(free);
    new_server_->setVisible(free);
}

QWidget* ConnectView::page_for(const State& state) {
    // The order decides what wins: an open server action hides a profile action, and either hides
    // the selected server.
    if (state.server_action) return server_forms_.sync(state);
    if (state.profile_action) return profile_forms_.sync(state);
    if (!state.selected_server) {
        set_text(nothing_selected_text_, state.servers_loading ? "Loading servers..." : "Select or create a server");
        return nothing_selected_;
    }
    details_->sync(state);
    return details_;
}

void ConnectView::sync(const State& state) {
    sync_server_list(state);
    QWidget* page = page_for(state);
    if (pages_->currentWidget() != page) pages_->setCurrentWidget(page);
}

}  // namespace tavrin_ui::modal::connect
