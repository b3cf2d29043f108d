#pragma once
// The automation editor window's widgets: a left column with the create buttons
// and the script tree, and on the right the welcome text, the error list or the
// edit form.
//
// Built once per window, but for the edit form, made when first shown (most of
// the window's widgets, the code editor among them, which an opening need not
// wait for); sync() hands the tree to ScriptTreeView and the edit form to
// EditorPaneView.

#include <QWidget>
#include <optional>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/windows/script_editor_window/script_editor_window.h"

class QLabel;
class QStackedWidget;
class QVBoxLayout;

namespace tavrin_ui::windows::script_editor_window {

class EditorPaneView;
class ScriptTreeView;

class ScriptEditorWindowView : public QWidget {
public:
    ScriptEditorWindowView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);
    void sync(const ScriptEditorWindow& state);

private:
    QWidget* build_left_column();
    EditorPaneView* editor_pane();
    void sync_errors(const tavrin_core::SharedStringList& errors);

    gui::Send<Message> send_;
    ScriptTreeView* tree_;
    QStackedWidget* pane_stack_;
    QWidget* welcome_;
    QWidget* errors_;
    tavrin_theme::Theme theme_;
    // Null until a form is first shown.
    EditorPaneView* editor_ = nullptr;

    tavrin_core::SharedStringList synced_errors_;
};

}  // namespace tavrin_ui::windows::script_editor_window
