#pragma once
// The connect dialog's page for the selected server when no form is open: its
// name, host and port, and its characters, each with Edit and Connect.

#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/src/send.h"
#include "ui/src/modal/connect.h"

class QLabel;
class QScrollArea;

namespace tavrin_ui::modal::connect {

class ServerDetails : public QWidget {
public:
    ServerDetails(gui::Send<Message> send, QWidget* parent);
    // `state.selected_server` must be set.
    void sync(const State& state);

private:
    // What the character list shows, to rebuild it only when that changes.
    struct Shown {
        std::string server;
        bool loading = false;
        std::optional<std::vector<std::pair<std::string, std::string>>> profiles;  // (name, caption)
        bool operator==(const Shown&) const = default;
    };
    void show_server(const std::string& name, const Server* server);
    void rebuild_profiles(const Shown& shown);

    gui::Send<Message> send_;
    QLabel* title_;
    QLabel* host_;
    QLabel* port_;
    QLabel* not_found_;
    QScrollArea* scroll_;
    std::optional<Shown> shown_;
};

}  // namespace tavrin_ui::modal::connect
