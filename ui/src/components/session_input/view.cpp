/*
 * Turns the player's typing, keys and hotkeys on a line edit into messages, and writes the model's
 * text, masking and hotkeys back through sync, which touches the widget where its state differs.
 * Losing the focus saves the caret and selection; gaining it restores them if the text is
 * unchanged. The focus event also decides whether the mouse press, drag and release that follow
 * are swallowed.
 */
#include "ui/src/components/session_input/view.h"

#include <QFocusEvent>
#include <QMouseEvent>

#include <utility>

#include "platform/gui/src/ui_thread.h"

namespace tavrin_ui::components::session_input {

namespace {
using helpers::hotkeys::LogicalKey;
using helpers::hotkeys::NamedKey;
}  // namespace

SessionInputView::SessionInputView(const SessionInput& input, gui::Send<Message> send, QWidget* parent)
    : HotkeyMatchingInput(parent), send_(std::move(send)) {
    gui::bind_widget(input.input_id(), this);
    // Qt emits textEdited for the user's edits but not for setText, so a write from sync does not
    // come back as InputChanged.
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
    // Compared by pointer, so a changed table has to arrive as a new object to be noticed.
    if (synced_hotkeys_ != input.shared_hotkey_lookup()) {
        synced_hotkeys_ = input.shared_hotkey_lookup();
        set_hotkeys(synced_hotkeys_);
    }
}

void SessionInputView::focusOutEvent(QFocusEvent* event) {
    left_as_ = LeftAs{text(), cursorPosition(), selectionStart(), selectionLength()};
    HotkeyMatchingInput::focusOutEvent(event);
}

void SessionInputView::focusInEvent(QFocusEvent* event) {
    // Read before the click's own messages make the pane active.
    activating_click_ = event->reason() == Qt::MouseFocusReason && !pane_active_;
    // The base handler may select the whole line, as on a Tab focus, so the restore comes after
    // it.
    HotkeyMatchingInput::focusInEvent(event);
    restore_left_as();
}

void SessionInputView::restore_left_as() {
    // A line changed meanwhile (unmasked, emptied) has nothing to restore.
    if (!left_as_ || left_as_->text != text()) return;
    const auto& left = *left_as_;
    if (left.selection_length == 0) {
        setCursorPosition(left.cursor);
    } else if (left.cursor == left.selection_start) {
        // Selected leftwards: the caret stays at the selection's start.
        setSelection(left.selection_start + left.selection_length, -left.selection_length);
    } else {
        // With four characters selected from 0, a caret at 4 comes here as (0, 4); a caret at 0
        // takes the branch above as (4, -4).
        setSelection(left.selection_start, left.selection_length);
    }
}

void SessionInputView::mousePressEvent(QMouseEvent* event) {
    // Qt moves the focus before it delivers the press, so focusInEvent has already set the flag
    // for this click.
    if (activating_click_) {
        event->accept();
        return;
    }
    HotkeyMatchingInput::mousePressEvent(event);
}

void SessionInputView::mouseMoveEvent(QMouseEvent* event) {
    if (activating_click_) {
        event->accept();
        return;
    }
    HotkeyMatchingInput::mouseMoveEvent(event);
}

void SessionInputView::mouseReleaseEvent(QMouseEvent* event) {
    // Tested and cleared in one step, so a later click in the focused line places the caret again.
    if (std::exchange(activating_click_, false)) {
        event->accept();
        return;
    }
    HotkeyMatchingInput::mouseReleaseEvent(event);
}

}  // namespace tavrin_ui::components::session_input
