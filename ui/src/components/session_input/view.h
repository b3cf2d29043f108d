#pragma once
// The command line's widget: a HotkeyMatchingInput bound to the input's widget
// id, whose edits, Enter, Up, Down, Tab and matched hotkeys become the input's
// messages. Font, spacing and colours are the pane view's.

#include <memory>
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

private:
    gui::Send<Message> send_;
    gui::TextEcho<std::string> text_echo_;
    std::shared_ptr<const HotkeyLookup> synced_hotkeys_;
    bool synced_masked_ = false;
};

}  // namespace tavrin_ui::components::session_input
