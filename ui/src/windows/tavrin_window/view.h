#pragma once
// The main window's widgets: the toolbar over the content (the session panes, or
// "no active sessions" when there are none).

#include <QWidget>
#include <utility>
#include <vector>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/toolbar/view.h"
#include "ui/src/windows/tavrin_window/tavrin_window.h"

class QHBoxLayout;
class QLabel;

namespace tavrin_ui::components::session_pane {
class SessionPaneView;
}

namespace tavrin_ui::modal {
class ModalView;
}

namespace tavrin_ui::windows::tavrin_window {

class TavrinWindowView : public QWidget {
    Q_OBJECT

public:
    TavrinWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);

    void sync(const TavrinWindow& state);

    toolbar::ToolbarView* toolbar() const { return toolbar_; }
    QLabel* empty_text() const { return empty_; }
    // Null until the window first opens a dialog.
    modal::ModalView* modal() const { return modal_; }

private:
    void sync_panes(const TavrinWindow& state);

    gui::Send<Message> send_;
    toolbar::ToolbarView* toolbar_;
    QLabel* empty_;
    QWidget* panes_;
    QHBoxLayout* panes_row_;
    std::vector<std::pair<SessionId, components::session_pane::SessionPaneView*>> pane_views_;
    tavrin_theme::Theme theme_;
    modal::ModalView* modal_ = nullptr;
};

}  // namespace tavrin_ui::windows::tavrin_window
