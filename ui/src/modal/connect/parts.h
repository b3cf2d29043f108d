#pragma once
// The small pieces every page of the connect dialog is made of. Widgets take the
// window's theme: nothing here styles them beyond their text size.

#include <QString>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>

class QBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QWidget;

namespace tavrin_ui::modal::connect::parts {

// A text of `pixel_size` (0: the default size).
QLabel* text(const QString& content, int pixel_size, QWidget* parent);
// A vertically scrolling area that shows the dialog's background through it.
QScrollArea* scroll_area(QWidget* parent);
// A button is as wide as its label and padding unless it is made to fill the
// width its layout gives it.
enum class Width { Shrink, Fill };
QPushButton* button(const QString& label, std::function<void()> pressed, QWidget* parent, Width width = Width::Shrink);
// A text input; each edit by the user calls `edited` with the new text. Enter does nothing.
QLineEdit* input(const QString& placeholder, std::function<void(const QString&)> edited, QWidget* parent);
struct Action {
    QString label;
    std::function<void()> pressed;
};

// A form or confirmation: a column with spacing 15 of a heading of size 24, the
// `fields`, the place of the error, the `buttons` in a row with spacing 10 and,
// when given, a space 20 high and the `last` button.
struct FormPage {
    QWidget* widget;
    QLabel* error;
};
FormPage form_page(QWidget* parent, const QString& heading, std::initializer_list<QWidget*> fields,
                   std::initializer_list<Action> buttons, std::optional<Action> last = std::nullopt);
// The place of a side's error: empty when no error is set.
void show_error(QLabel* place, const std::optional<std::string>& error);

QString qs(const std::string& text);
std::string utf8(const QString& text);

// Set a widget's text only when it differs (an input keeps its cursor then).
void set_text(QLineEdit* input, const std::string& text);
void set_text(QLabel* label, const QString& text);

}  // namespace tavrin_ui::modal::connect::parts
