#include "ui/src/windows/script_editor_window/view.h"

namespace tavrin_ui::windows::script_editor_window {

ScriptEditorWindowView::ScriptEditorWindowView(const tavrin_theme::Theme&, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {}

void ScriptEditorWindowView::sync(const ScriptEditorWindow&) {}

}  // namespace tavrin_ui::windows::script_editor_window
