#include "ui/src/modal/view.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QVBoxLayout>

#include "theme/src/builtins/styles.h"
#include "theme/src/qt.h"
#include "ui/src/modal/connect/view.h"

namespace tavrin_ui::modal {

namespace {

// Keeps every press inside the dialog, so none reaches the overlay behind it.
class DialogFrame : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void mousePressEvent(QMouseEvent* event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent* event) override { event->accept(); }
    void mouseDoubleClickEvent(QMouseEvent* event) override { event->accept(); }
    void wheelEvent(QWheelEvent* event) override { event->accept(); }
};

QWidget* styled(QWidget* widget, const char* name, const tavrin_theme::builtins::ContainerStyle& style) {
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setStyleSheet(tavrin_theme::qt::container_rules(QStringLiteral("#") + name, style));
    return widget;
}

}  // namespace

ModalView::ModalView(const tavrin_theme::Theme& theme, gui::Send<Message> send, std::function<void()> close_requested,
                     QWidget* window)
    : QWidget(window), close_requested_(std::move(close_requested)) {
    using namespace tavrin_theme::builtins;
    styled(this, "modal_backdrop", backdrop(theme));

    dialog_ = new DialogFrame(this);
    dialog_->setFixedSize(800, 600);
    tavrin_theme::qt::apply_shadow(dialog_, *dialog_frame(theme).shadow);
    auto* column = new QVBoxLayout(dialog_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QLabel("Connect to server...", dialog_);
    header->setAlignment(Qt::AlignCenter);
    header->setFixedHeight(34);
    column->addWidget(styled(header, "modal_header", dialog_header(theme)));

    auto* body = styled(new QWidget(dialog_), "modal_body", dialog_body(theme));
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 0);
    connect_ = new connect::ConnectView(
        gui::map_send<connect::Message, Message>(std::move(send),
                                                 [](connect::Message m) { return Message(Message::Connect{std::move(m)}); }),
        body);
    body_column->addWidget(connect_);
    column->addWidget(body, 1);

    auto* centre = new QGridLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    centre->addWidget(dialog_, 0, 0, Qt::AlignCenter);

    window->installEventFilter(this);
    setGeometry(window->rect());
    hide();
}

void ModalView::sync(const std::optional<Modal>& modal) {
    if (!modal) {
        if (isVisible()) hide();
        return;
    }
    connect_->sync(modal->connect_state());
    if (!isVisible()) {
        setGeometry(parentWidget()->rect());
        raise();
        show();
    }
}

bool ModalView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ModalView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close_requested_();
}

void ModalView::mouseReleaseEvent(QMouseEvent* event) { event->accept(); }
void ModalView::mouseDoubleClickEvent(QMouseEvent* event) { event->accept(); }
void ModalView::wheelEvent(QWheelEvent* event) { event->accept(); }

}  // namespace tavrin_ui::modal
