#include "ui/src/components/session_input/view.h"

#include "platform/gui/src/ui_thread.h"

namespace tavrin_ui::components::session_input {

namespace {
using helpers::hotkeys::LogicalKey;
using helpers::hotkeys::NamedKey;
}  // namespace

SessionInputView::SessionInputView(const SessionInput& input, gui::Send<Message> send, QWidget* parent)
    : HotkeyMatchingInput(parent), send_(std::move(send)) {
    gui::bind_widget(input.input_id(), this);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& text) {
        text_echo_.sent(text.toStdString());
        send_(Message::InputChanged{text.toStdString()});
    });
    connect(this, &QLineEdit::returnPressed, this, [this] { send_(Message::Submit{}); });
    on_key_pressed(LogicalKey::Named{NamedKey::ArrowUp}, [this] { send_(Message::NavigateHistoryUp{}); });
    on_key_pressed(LogicalKey::Named{NamedKey::ArrowDown}, [this] { send_(Message::NavigateHistoryDown{}); });
    on_key_pressed(LogicalKey::Named{NamedKey::Tab}, [this] { send_(Message::HandleTabCompletion{}); });
    on_hotkey([this](HotkeyId id) { send_(Message::HotkeyTriggered{id}); });
    sync(input);
}

void SessionInputView::sync(const SessionInput& input) {
    // The text first: a line unmasked is emptied before it shows in clear.
    if (text_echo_.must_set(input.text())) setText(QString::fromStdString(input.text()));
    if (synced_masked_ != input.masked()) {
        synced_masked_ = input.masked();
        setEchoMode(synced_masked_ ? QLineEdit::Password : QLineEdit::Normal);
    }
    if (synced_hotkeys_ != input.shared_hotkey_lookup()) {
        synced_hotkeys_ = input.shared_hotkey_lookup();
        set_hotkeys(synced_hotkeys_);
    }
}

}  // namespace tavrin_ui::components::session_input
