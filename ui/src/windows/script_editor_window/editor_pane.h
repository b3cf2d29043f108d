#pragma once
// The edit form of the automation editor: title, name check text, the kind's
// fields (name, pattern, recorded chord or pattern lists, behaviour), the code
// editor and the action buttons.
//
// Built once; sync() changes only what differs, never writes back what the user
// typed, and keeps the code editor's cursor unless the body was replaced.

#include <QColor>
#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gui/src/send.h"
#include "platform/gui/src/text_echo.h"
#include "theme/src/theme.h"
#include "ui/src/windows/script_editor_window/script_editor_window.h"

class QGridLayout;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace tavrin_ui::widgets::hotkey_input {
class HotkeyInput;
}

namespace tavrin_ui::windows::script_editor_window {

class CodeEditor;
class PatternListView;

class EditorPaneView : public QWidget {
public:
    EditorPaneView(const tavrin_theme::Theme& theme, gui::Send<Message> send, QWidget* parent = nullptr);
    ~EditorPaneView() override;

    void sync(const ScriptEditorWindow& window, const Pane::Editor& form);

private:
    enum class Kind { Alias, Hotkey, Trigger };

    void build_fields();
    void build_buttons(QHBoxLayout* row);
    void set_kind(Kind kind);
    void make_recorder();
    void sync_fields(const ScriptEditorWindow& window, const Pane::Editor& form);

    gui::Send<Message> send_;
    QLabel* title_;
    QLabel* name_error_;
    QGridLayout* grid_;
    QLineEdit* name_input_;
    QLabel* pattern_label_;
    QLineEdit* alias_pattern_;
    QLabel* shortcut_label_;
    int shortcut_row_ = 0;
    widgets::hotkey_input::HotkeyInput* recorder_ = nullptr;
    QColor focus_mark_;
    struct PatternRow {
        QLabel* label;
        PatternListView* list;
        QPushButton* add;
    };
    std::vector<PatternRow> pattern_rows_;
    QLabel* behavior_label_;
    QWidget* behavior_;
    QRadioButton* plaintext_;
    QRadioButton* javascript_;
    CodeEditor* code_;
    QPushButton* delete_;
    QPushButton* discard_;
    QPushButton* save_;
    QHBoxLayout* buttons_;

    std::optional<Kind> kind_;
    gui::TextEcho<std::string> name_echo_;
    gui::TextEcho<std::string> alias_pattern_echo_;
    std::optional<std::uint64_t> content_revision_;
    bool syncing_ = false;
};

}  // namespace tavrin_ui::windows::script_editor_window
