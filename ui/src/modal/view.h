#pragma once
// The dialog over a main window: a layer covering the window's client area in the
// theme's overlay colour that takes every pointer event (a press on it asks to
// close the dialog), with the 800x600 dialog centred on it: a header "Connect to
// server..." over a body holding the connect dialog. A press inside the dialog
// stays there. Hidden while the window has no dialog.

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

    void sync(const std::optional<Modal>& modal);
    QWidget* dialog() const { return dialog_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    // The rest of the pointer events end here too, so none reaches the window below.
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    std::function<void()> close_requested_;
    QWidget* dialog_;
    connect::ConnectView* connect_;
};

}  // namespace tavrin_ui::modal
