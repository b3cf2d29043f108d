#pragma once
// The connect dialog's widgets: the server list on the left, and on the right the
// open form or confirmation, or the selected server with its characters. Built
// once; `sync` changes only what differs from the last sync. Every control sends
// one connect::Message; text inputs have no submit action.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/src/send.h"
#include "ui/src/modal/connect.h"
#include "ui/src/modal/connect/details.h"
#include "ui/src/modal/connect/forms.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace tavrin_ui::modal::connect {

class ConnectView : public QWidget {
public:
    ConnectView(gui::Send<Message> send, const tavrin_theme::Theme& theme, QWidget* parent = nullptr);
    void sync(const State& state);

private:
    void sync_server_list(const State& state);
    QWidget* page_for(const State& state);

    gui::Send<Message> send_;
    // Left: the server list.
    QVBoxLayout* server_buttons_;
    std::vector<QPushButton*> server_button_list_;
    QLabel* servers_placeholder_;
    QPushButton* new_server_;
    std::optional<std::vector<std::string>> shown_servers_;
    // Right: one page at a time.
    QStackedWidget* pages_;
    ServerForms server_forms_;
    ProfileForms profile_forms_;
    ServerDetails* details_;
    QWidget* nothing_selected_;
    QLabel* nothing_selected_text_;
};

}  // namespace tavrin_ui::modal::connect
