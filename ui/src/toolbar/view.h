#pragma once
// The strip at the top of a main window. It holds no state: the main window keeps
// the expanded flag and handles every message. Collapsed it shows the menu button
// and the name; expanded, "<", "Connect" and, with an active session, the editors.

#include <QWidget>
#include <optional>
#include <tuple>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/toolbar/toolbar.h"

class QPushButton;
class QLabel;

namespace tavrin_ui::toolbar {

class ToolbarView : public QWidget {
    Q_OBJECT

public:
    ToolbarView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);

    // `session_active`: a session is active, so the editor buttons show.
    // `map_needs_api_key`: "Map Editor" was pressed for a session without a
    // map; the toolbar says why beside the button.
    void sync(bool expanded, bool session_active, bool map_needs_api_key);

    QPushButton* menu_button() const { return menu_; }
    QPushButton* collapse_button() const { return collapse_; }
    QPushButton* connect_button() const { return connect_; }
    QPushButton* automations_button() const { return automations_; }
    QPushButton* map_editor_button() const { return map_editor_; }
    QLabel* map_notice() const { return map_notice_; }

private:
    QPushButton* button(const QString& text, Message message, QWidget* parent);

    gui::Send<Message> send_;
    QWidget* collapsed_;
    QWidget* expanded_;
    QPushButton* menu_;
    QLabel* name_;
    QPushButton* collapse_;
    QPushButton* connect_;
    QPushButton* automations_;
    QPushButton* map_editor_;
    QLabel* map_notice_;
    std::optional<std::tuple<bool, bool, bool>> synced_;
};

}  // namespace tavrin_ui::toolbar
