#pragma once
// The widgets of one session pane: an optional title bar (profile and server,
// close, and "Reconnect" while disconnected), the output with the script
// widgets over it, and the input line. Built once per pane; sync() changes
// only what differs from the last sync. Presses on the title bar or the output
// make the pane the active one, and so does a click into the input line.

#include <QWidget>

#include <memory>
#include <string>

#include "platform/gui/src/send.h"
#include "ui/src/components/session_input/view.h"
#include "ui/src/components/session_pane.h"
#include "ui/src/components/session_pane/script_widgets.h"
#include "ui/src/widgets/split_terminal_pane.h"

class QLabel;
class QPushButton;

namespace tavrin_ui::components::session_pane {

class SessionPaneView : public QWidget {
public:
    SessionPaneView(const SessionPane& pane, gui::Send<Message> send, QWidget* parent = nullptr);

    // `active`: the pane is the window's active one.
    void sync(const SessionPane& pane, bool show_title_bar, bool active);

    // For tests and the window's layout.
    QWidget* title_bar() const { return title_bar_; }
    QLabel* title() const { return title_; }
    QPushButton* close_button() const { return close_; }
    QPushButton* reconnect_button() const { return reconnect_; }
    widgets::split_terminal_pane::SplitTerminalPane* output() const { return output_; }
    script_widgets::ScriptWidgetsLayer* script_widgets() const { return script_widgets_; }
    session_input::SessionInputView* input_line() const { return input_line_; }

private:
    QWidget* make_title_bar();
    QWidget* make_body(const SessionPane& pane);
    // The command line: history, completion and hotkeys; sends what is typed on Enter.
    session_input::SessionInputView* make_input_line(const SessionPane& pane);

    gui::Send<Message> send_;
    QWidget* title_bar_ = nullptr;
    QLabel* title_ = nullptr;
    QPushButton* close_ = nullptr;
    QPushButton* reconnect_ = nullptr;
    widgets::split_terminal_pane::SplitTerminalPane* output_ = nullptr;
    script_widgets::ScriptWidgetsLayer* script_widgets_ = nullptr;
    session_input::SessionInputView* input_line_ = nullptr;

    // What the last sync showed.
    std::string shown_title_;
    uint64_t shown_revision_ = 0;
};

}  // namespace tavrin_ui::components::session_pane
