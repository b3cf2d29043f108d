#pragma once
// The automation editor's code editor: a Scintilla editor that highlights a
// script body by its language ("js", "ts" or "txt") in Solarized dark colours,
// drawn in the theme's text editor style (background, border, selection) with
// 5 of padding, and as high as its wrapped lines need. Tab is text here: Ctrl+Tab
// and Ctrl+Shift+Tab move the focus on and back.
//
// Scintilla measures every character of a line whenever that line is laid out,
// and a line is laid out again at each keystroke in it: a script of one 1 MB line
// held the UI thread for half a second per key. So a body's line longer than
// `kLongLine` bytes is shown in parts, each ended by a carriage return that the
// body does not hold (a body that holds one is shown as it is). The parts' ends
// stay out of everything the editor gives: its body, and the text it copies, cuts
// or drags.

#include "ui/src/windows/script_editor_window/qsci.h"

#include <cstddef>
#include <string>
#include <string_view>

#include "theme/src/builtins/styles.h"

namespace tavrin_ui::windows::script_editor_window {

class CodeEditor : public QsciScintilla {
public:
    explicit CodeEditor(const tavrin_theme::builtins::TextEditorStyle& style, QWidget* parent = nullptr);

    // Longer lines are shown in parts of at most this many bytes.
    static constexpr std::size_t kLongLine = 512;

    // Shows `body` (UTF-8), with nothing to undo.
    void set_body(std::string_view body);
    // The text as edited, without the ends of the parts long lines are shown in.
    std::string body() const;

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
    // What is copied, cut or dragged out, and what is pasted or dropped in.
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;

private:
    int height_for_lines(int lines) const;
    int shown_lines() const;
    // Asks the layout again once wrapping or editing changed the line count.
    void follow_line_count();

    // True while the text shown has parts' ends in it: every carriage return is one.
    bool in_parts_ = false;
    QColor paper_;
    std::string_view syntax_ = "txt";
    int laid_out_lines_ = 0;
};

}  // namespace tavrin_ui::windows::script_editor_window
