#pragma once
// The automation editor window's widgets.

#include <QWidget>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/windows/script_editor_window/script_editor_window.h"

namespace tavrin_ui::windows::script_editor_window {

class ScriptEditorWindowView : public QWidget {
    Q_OBJECT

public:
    ScriptEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);
    void sync(const ScriptEditorWindow& state);

private:
    gui::Send<Message> send_;
};

}  // namespace tavrin_ui::windows::script_editor_window
