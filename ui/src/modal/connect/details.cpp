/*
 * Creates the page's fixed widgets once, in the constructor, and only updates them afterwards.
 * Each `sync` writes the selected server's details into the labels, then condenses the state into
 * a `Shown` value; the character list is thrown away and built anew only when that value differs
 * from the last one. Button presses change nothing here: they leave as messages through `send_`,
 * and whatever they lead to arrives with a later `sync`.
 */
#include "ui/src/modal/connect/details.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "ui/src/modal/connect/parts.h"

namespace tavrin_ui::modal::connect {

using namespace parts;

ServerDetails::ServerDetails(gui::Send<Message> send, QWidget* parent) : QWidget(parent), send_(std::move(send)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);

    auto* title_row = new QHBoxLayout();
    title_ = text({}, 28, this);
    title_row->addWidget(title_, 0, Qt::AlignVCenter);
    title_row->addStretch(1);
    // The handler reads `shown_` at the moment of the press, so this one button serves whichever
    // server was synced last. Before the first `sync` the name is empty.
    title_row->addWidget(
        button(
            "Edit Server", [this] { send_(Message::RequestEditServer{shown_ ? shown_->server : ""}); }, this),
        0, Qt::AlignVCenter);
    column->addLayout(title_row);

    auto* details_row = new QHBoxLayout();
    details_row->setSpacing(10);
    host_ = text({}, 16, this);
    port_ = text({}, 16, this);
    not_found_ = text("Server details not found?", 16, this);
    details_row->addWidget(host_);
    details_row->addWidget(not_found_);
    details_row->addStretch(1);
    details_row->addWidget(port_);
    column->addLayout(details_row);

    column->addWidget(text("Characters", 20, this));

    scroll_ = scroll_area(this);
    column->addWidget(scroll_, 1);

    column->addWidget(button(
        "New Character", [this] { send_(Message::RequestCreateProfile{}); }, this, Width::Fill));
}

// A null `server` means that the selected name has no record in `state.servers`. The host and port
// labels then give way to the not-found text in the same row.
void ServerDetails::show_server(const std::string& name, const Server* server) {
    set_text(title_, qs(name));
    host_->setVisible(server);
    port_->setVisible(server);
    not_found_->setVisible(!server);
    if (server) {
        set_text(host_, "Host: " + qs(server->config.host));
        set_text(port_, "Port: " + QString::number(server->config.port));
    }
}

// The order of the cases matters: loading wins over a list already held, a missing list that is
// not loading counts as an error, and only a list that is present but empty gives the hint.
void ServerDetails::rebuild_profiles(const Shown& shown) {
    // A fresh list widget; the scroll area deletes the old one.
    auto* area = new QWidget();
    auto* column = new QVBoxLayout(area);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(5);
    if (shown.loading) {
        column->addWidget(text("Loading profiles...", 0, area));
    } else if (!shown.profiles) {
        column->addWidget(text("Error loading profiles?", 0, area));
    } else if (shown.profiles->empty()) {
        auto* hint = text("Create a character to continue", 24, area);
        hint->setAlignment(Qt::AlignCenter);
        hint->setContentsMargins(15, 15, 15, 15);
        column->addWidget(hint);
    } else {
        for (const auto& [name, caption] : *shown.profiles) {
            auto* row = new QHBoxLayout();
            row->setSpacing(5);
            row->addWidget(text(qs(name), 0, area), 0, Qt::AlignVCenter);
            row->addStretch(1);
            auto* edit = button(
                "Edit", [this, name] { send_(Message::RequestEditProfile{name}); }, area);
            QFont small = edit->font();
            small.setPixelSize(12);
            edit->setFont(small);
            edit->setFixedWidth(40);
            row->addWidget(edit, 0, Qt::AlignVCenter);
            // Both handlers copy the strings they need, since `shown` is a local of `sync` and is
            // moved from once the list is built.
            auto* connect = button(
                "Connect",
                [this, server = shown.server, name] {
                    send_(Message::ConnectProfile{server, name});
                },
                area, Width::Fill);
            row->addWidget(connect, 3, Qt::AlignVCenter);
            column->addLayout(row);
            auto* caption_line = text(qs(caption), 12, area);
            // An empty caption still takes its line.
            caption_line->setMinimumHeight(caption_line->fontMetrics().height());
            column->addWidget(caption_line);
        }
    }
    column->addStretch(1);
    scroll_->setWidget(area);
}

void ServerDetails::sync(const State& state) {
    const std::string& name = *state.selected_server;
    Shown shown{.server = name, .loading = state.profiles_loading_for == name, .profiles = std::nullopt};
    if (auto list = state.profile_lists.find(name); list != state.profile_lists.end()) {
        // Engaged before the loop, so a known list without entries stays distinct from no list.
        shown.profiles.emplace();
        for (const auto& p : list->second) shown.profiles->emplace_back(p.name, p.config.caption);
    }
    auto it = std::ranges::find(state.servers, name, &Server::name);
    show_server(name, it == state.servers.end() ? nullptr : &*it);
    // Host and port are not part of `Shown`, so `show_server` has to run before this return;
    // otherwise an edited port would stay stale while the characters are unchanged.
    if (shown_ == shown) return;
    rebuild_profiles(shown);
    shown_ = std::move(shown);
}

}  // namespace tavrin_ui::modal::connect
