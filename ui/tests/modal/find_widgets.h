#pragma once
// Finding the widgets a user would see, by what they show.

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QWidget>

namespace tavrin_test::widgets {

template <class W, class Matches>
W* visible(QWidget* root, Matches matches) {
    for (W* w : root->findChildren<W*>())
        if (w->isVisibleTo(root) && matches(w)) return w;
    return nullptr;
}

inline QPushButton* button(QWidget* root, const QString& label) {
    return visible<QPushButton>(root, [&](QPushButton* b) { return b->text() == label; });
}

inline QLineEdit* input(QWidget* root, const QString& placeholder) {
    return visible<QLineEdit>(root, [&](QLineEdit* e) { return e->placeholderText() == placeholder; });
}

inline QPlainTextEdit* editor(QWidget* root) {
    return visible<QPlainTextEdit>(root, [](QPlainTextEdit*) { return true; });
}

inline bool shows(QWidget* root, const QString& text) {
    return visible<QLabel>(root, [&](QLabel* l) { return l->text() == text; }) != nullptr;
}

// Clicks the visible button with this label; false when there is none.
inline bool press(QWidget* root, const QString& label) {
    QPushButton* b = button(root, label);
    if (!b) return false;
    QTest::mouseClick(b, Qt::LeftButton);
    return true;
}

// Types into the visible input with this placeholder; false when there is none.
inline bool type(QWidget* root, const QString& placeholder, const QString& text) {
    QLineEdit* line = input(root, placeholder);
    if (!line) return false;
    line->setFocus();
    QTest::keyClicks(line, text);
    return true;
}

}  // namespace tavrin_test::widgets
