#pragma once
// The automation editor's code editor: a Scintilla editor that highlights a
// script body by its language ("js", "ts" or "txt") in Solarized dark colours.

#include "ui/src/windows/script_editor_window/qsci.h"

#include <string_view>

namespace tavrin_ui::windows::script_editor_window {

class CodeEditor : public QsciScintilla {
public:
    explicit CodeEditor(QWidget* parent = nullptr);

    // "js" and "ts" highlight JavaScript (with TypeScript's words for "ts"); any
    // other token shows plain text.
    void set_syntax(std::string_view token);
    std::string_view syntax() const { return syntax_; }

private:
    std::string_view syntax_ = "txt";
};

}  // namespace tavrin_ui::windows::script_editor_window
