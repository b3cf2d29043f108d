#pragma once
// The command line's widget: a HotkeyMatchingInput bound to the input's widget
// id, whose edits, Enter, Up, Down, Tab and matched hotkeys become the input's
// messages. Font, spacing and colours are the pane view's.

#include <memory>
#include <optional>
#include <string>

#include "platform/gui/src/send.h"
#include "platform/gui/src/text_echo.h"
#include "ui/src/components/session_input.h"
#include "ui/src/widgets/hotkey_matching_input.h"

namespace tavrin_ui::components::session_input {

class SessionInputView : public widgets::hotkey_matching_input::HotkeyMatchingInput {
    Q_OBJECT

public:
    SessionInputView(const SessionInput& input, gui::Send<Message> send, QWidget* parent = nullptr);

    // Sets the text only when update replaced it (never writing the user's own
    // typing back), takes a new hotkey table, and masks or unmasks the line.
    void sync(const SessionInput& input);
    // Whether the input's pane is the active one. A click that brings the
    // keyboard into the input of a pane that is not leaves the line as the
    // player left it (a sent command still selected, so typing replaces it);
    // in the active pane a click places the caret as in any text field.
    void set_pane_active(bool active) { pane_active_ = active; }

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // The caret and selection as the keyboard left the line, which the line
    // edit drops on losing the focus.
    struct LeftAs {
        QString text;
        int cursor = 0;
        int selection_start = -1;
        int selection_length = 0;
    };
    void restore_left_as();

    gui::Send<Message> send_;
    gui::TextEcho<std::string> text_echo_;
    std::shared_ptr<const HotkeyLookup> synced_hotkeys_;
    bool synced_masked_ = false;
    bool pane_active_ = true;
    std::optional<LeftAs> left_as_;
    // From the focusing press in an inactive pane to its release: the press,
    // a drag and the release only bring the keyboard here.
    bool activating_click_ = false;
};

}  // namespace tavrin_ui::components::session_input
