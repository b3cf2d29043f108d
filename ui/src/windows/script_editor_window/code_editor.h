#pragma once
// The automation editor's code editor: a Scintilla editor that highlights a
// script body by its language ("js", "ts" or "txt") in Solarized dark colours,
// drawn in the theme's text editor style (background, border, selection) with
// 5 of padding, and as high as its wrapped lines need. Tab is text here: Ctrl+Tab
// and Ctrl+Shift+Tab move the focus on and back.

#include "ui/src/windows/script_editor_window/qsci.h"

#include <string_view>

#include "theme/src/builtins/styles.h"

namespace tavrin_ui::windows::script_editor_window {

class CodeEditor : public QsciScintilla {
public:
    explicit CodeEditor(const tavrin_theme::builtins::TextEditorStyle& style, QWidget* parent = nullptr);

    // "js" and "ts" highlight JavaScript (with TypeScript's words for "ts"); any
    // other token shows plain text.
    void set_syntax(std::string_view token);
    std::string_view syntax() const { return syntax_; }

    // As high as its lines as they wrap (at least one), with border and padding;
    // at least as high as the first few of them.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    int height_for_lines(int lines) const;
    int shown_lines() const;
    // Asks the layout again once wrapping or editing changed the line count.
    void follow_line_count();

    QColor paper_;
    std::string_view syntax_ = "txt";
    int laid_out_lines_ = 0;
};

}  // namespace tavrin_ui::windows::script_editor_window
