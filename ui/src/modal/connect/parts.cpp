/*
 * Small builders and setters shared by the dialog's pages. The builders return widgets already
 * wired up: a press or an edit calls the function passed in, which the connection keeps while the
 * widget lives. `form_page` assembles them into a page and hands back its error label, which
 * `show_error` fills or clears later.
 */
#include "ui/src/modal/connect/parts.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace tavrin_ui::modal::connect::parts {

QString qs(const std::string& text) {
    return QString::fromStdString(text);
}
std::string utf8(const QString& text) {
    return text.toStdString();
}

QLabel* text(const QString& content, int pixel_size, QWidget* parent) {
    auto* label = new QLabel(content, parent);
    // Names and captions are user text; Qt would otherwise guess the format and could render
    // markup in them.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    // A size of 0 keeps the label's default font.
    if (pixel_size > 0) {
        QFont font = label->font();
        font.setPixelSize(pixel_size);
        label->setFont(font);
    }
    return label;
}

QScrollArea* scroll_area(QWidget* parent) {
    auto* scroll = new QScrollArea(parent);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The second selector reaches the content widget, which is a child of the viewport and so two
    // levels below the scroll area.
    scroll->setStyleSheet("QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }");
    return scroll;
}

QPushButton* button(const QString& label, std::function<void()> pressed, QWidget* parent, Width width) {
    auto* b = new QPushButton(label, parent);
    b->setSizePolicy(width == Width::Fill ? QSizePolicy::Expanding : QSizePolicy::Maximum, QSizePolicy::Fixed);
    // In a QDialog, an auto-default button could be pressed by Enter from an input.
    b->setAutoDefault(false);
    b->setCursor(Qt::PointingHandCursor);
    QObject::connect(b, &QPushButton::clicked, b, [pressed = std::move(pressed)] { pressed(); });
    return b;
}

QLineEdit* input(const QString& placeholder, std::function<void(const QString&)> edited, QWidget* parent) {
    auto* line = new QLineEdit(parent);
    line->setPlaceholderText(placeholder);
    // textEdited: only the user's edits, never the view's own setText.
    QObject::connect(line, &QLineEdit::textEdited, line, [edited = std::move(edited)](const QString& t) { edited(t); });
    return line;
}

FormPage form_page(QWidget* parent, const QString& heading, std::initializer_list<QWidget*> fields,
                   std::initializer_list<Action> buttons, std::optional<Action> last) {
    auto* widget = new QWidget(parent);
    auto* column = new QVBoxLayout(widget);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(15);
    column->addWidget(text(heading, 24, widget));
    // The layout makes `widget` the field's parent, so the page owns fields that came without one.
    for (QWidget* field : fields) column->addWidget(field);
    auto* error = text({}, 0, widget);
    column->addWidget(error);
    auto* row = new QHBoxLayout();
    row->setSpacing(10);
    // Label and handler are copied, so one Action can serve several pages.
    for (const auto& b : buttons) row->addWidget(button(b.label, b.pressed, widget));
    row->addStretch(1);
    column->addLayout(row);
    if (last) {
        // A widget, not a spacer item: the column's spacing goes on both sides of it.
        auto* space = new QWidget(widget);
        space->setFixedHeight(20);
        column->addWidget(space);
        column->addWidget(button(last->label, last->pressed, widget));
    }
    column->addStretch(1);
    return {widget, error};
}

// No error empties the label, which removes an earlier message.
void show_error(QLabel* place, const std::optional<std::string>& error) {
    set_text(place, error ? qs(*error) : QString());
}

void set_text(QLabel* label, const QString& text) {
    if (label->text() != text) label->setText(text);
}

// Skipping equal text matters here: `setText` would move the cursor to the end and drop the
// selection.
void set_text(QLineEdit* input, const std::string& text) {
    QString value = qs(text);
    if (input->text() != value) input->setText(value);
}

}  // namespace tavrin_ui::modal::connect::parts
