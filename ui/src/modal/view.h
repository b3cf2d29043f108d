#pragma once
// The dialog over a main window: a layer covering the window's client area in the
// theme's overlay colour that takes every pointer event (a press on it asks to
// close the dialog), with the 800x600 dialog centred on it: a header "Connect to
// server..." over a body holding the connect dialog. A press inside the dialog
// stays there. In a window smaller than that the dialog shrinks to the window and
// its body scrolls. Hidden while the window has no dialog.
//
// While it is shown the keyboard belongs to the dialog: it takes the focus, Tab
// cycles inside it, Escape asks to close it (as a press on the overlay does), and
// no key reaches a widget of the window beneath (an input line, its hotkeys).
// Closed, it gives the focus back to where it was.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

#include "platform/gui/src/send.h"
#include "theme/src/theme.h"
#include "ui/src/modal/modal.h"

namespace tavrin_ui::modal {

namespace connect {
class ConnectView;
}

class ModalView : public QWidget {
public:
    // Covers `window` and follows its size.
    ModalView(const tavrin_theme::Theme& theme, gui::Send<Message> send, std::function<void()> close_requested,
              QWidget* window);
    ~ModalView() override;

    void sync(const std::optional<Modal>& modal);
    QWidget* dialog() const { return dialog_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool focusNextPrevChild(bool next) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The rest of the pointer events end here too, so none reaches the window below.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void open();
    void close();
    void place_dialog();
    bool holds(const QWidget* widget) const;
    // Whether `receiver` is a widget of the window the dialog covers.
    bool in_window(QObject* receiver) const;
    // Whether a key event for `receiver` would reach the window beneath the dialog.
    bool beneath(QObject* receiver) const;
    void take_focus();
    void keep_focus_inside(QWidget* now);

    std::function<void()> close_requested_;
    QWidget* dialog_;
    connect::ConnectView* connect_;
    bool open_ = false;
    QPointer<QWidget> focus_before_;
};

}  // namespace tavrin_ui::modal
