#pragma once
// A multi-line text editor that can hide what it holds, as a password field
// does: while masked every character shows as a dot in the text's colour, and
// nothing can be copied or dragged out; typing, the caret and the selection
// work as usual. Masking never changes the text.

#include <QColor>
#include <QPlainTextEdit>

class QMimeData;

namespace tavrin_ui::widgets::masked_text_edit {

class MaskedTextEdit : public QPlainTextEdit {
public:
    // `text_color`: the colour of the dots, the editor's text colour.
    explicit MaskedTextEdit(QColor text_color, QWidget* parent = nullptr);

    void set_masked(bool masked);
    bool masked() const { return masked_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    QMimeData* createMimeDataFromSelection() const override;

private:
    void draw_dots();

    QColor text_color_;
    bool masked_ = false;
};

}  // namespace tavrin_ui::widgets::masked_text_edit
