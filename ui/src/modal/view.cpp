#include "ui/src/modal/view.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QWheelEvent>

#include "theme/src/builtins/styles.h"
#include "theme/src/qt.h"
#include "ui/src/modal/connect/view.h"

namespace tavrin_ui::modal {

namespace {

// The dialog's size in a window large enough for it.
constexpr QSize kDialogSize(800, 600);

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
    dialog_->setMaximumSize(kDialogSize);
    // Holds the keyboard while none of its fields does.
    dialog_->setFocusPolicy(Qt::ClickFocus);
    tavrin_theme::qt::apply_shadow(dialog_, *dialog_frame(theme).shadow);
    auto* column = new QVBoxLayout(dialog_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QLabel("Connect to server...", dialog_);
    header->setAlignment(Qt::AlignCenter);
    header->setFixedHeight(34);
    column->addWidget(styled(header, "modal_header", dialog_header(theme)));

    // In a window too small for the dialog the body scrolls, so every control stays in reach.
    auto* scroll = new QScrollArea(dialog_);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setStyleSheet("QScrollArea, QScrollArea > #qt_scrollarea_viewport { background: transparent; }");
    auto* body = styled(new QWidget(), "modal_body", dialog_body(theme));
    auto* body_column = new QVBoxLayout(body);
    body_column->setContentsMargins(0, 0, 0, 0);
    connect_ = new connect::ConnectView(
        gui::map_send<connect::Message, Message>(
            std::move(send), [](connect::Message m) { return Message(Message::Connect{std::move(m)}); }),
        theme, body);
    body_column->addWidget(connect_);
    scroll->setWidget(body);
    column->addWidget(scroll, 1);

    window->installEventFilter(this);
    QObject::connect(qApp, &QApplication::focusChanged, this,
                     [this](QWidget*, QWidget* now) { keep_focus_inside(now); });
    setGeometry(window->rect());
    hide();
}

ModalView::~ModalView() = default;

void ModalView::sync(const std::optional<Modal>& modal) {
    if (!modal) {
        if (open_) close();
        return;
    }
    connect_->sync(modal->connect_state());
    if (!open_) open();
}

void ModalView::open() {
    open_ = true;
    QWidget* focused = window()->focusWidget();
    focus_before_ = focused && !holds(focused) ? focused : nullptr;
    // Installed last, this filter sees key events before any other application filter.
    qApp->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    raise();
    show();
    take_focus();
}

void ModalView::take_focus() {
    // As a popup does: the line left beneath keeps its selection for when it has the focus back.
    dialog_->setFocus(Qt::PopupFocusReason);
}

void ModalView::close() {
    open_ = false;
    qApp->removeEventFilter(this);
    QWidget* focused = window()->focusWidget();
    if (!focused || holds(focused)) {
        if (focus_before_ && focus_before_->isVisible())
            focus_before_->setFocus(Qt::OtherFocusReason);
        else if (focused)
            focused->clearFocus();
    }
    focus_before_ = nullptr;
    hide();
}

void ModalView::place_dialog() {
    QRect area(QPoint(0, 0), kDialogSize.boundedTo(size()));
    area.moveCenter(rect().center());
    dialog_->setGeometry(area);
}

bool ModalView::holds(const QWidget* widget) const {
    return widget == this || isAncestorOf(widget);
}

bool ModalView::in_window(QObject* receiver) const {
    auto* widget = qobject_cast<QWidget*>(receiver);
    return widget && widget->window() == window();
}

bool ModalView::beneath(QObject* receiver) const {
    return in_window(receiver) && !holds(qobject_cast<QWidget*>(receiver));
}

void ModalView::keep_focus_inside(QWidget* now) {
    if (open_ && beneath(now)) take_focus();
}

bool ModalView::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    // Escape asks to close, as a press on the overlay does: in a window no larger
    // than the dialog no overlay is left to press.
    if (open_ && event->type() == QEvent::KeyPress && in_window(watched) &&
        static_cast<QKeyEvent*>(event)->matches(QKeySequence::Cancel)) {
        close_requested_();
        return true;
    }
    switch (event->type()) {
        case QEvent::ShortcutOverride:
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::InputMethod:
            // Keys for the window beneath end here, a key the dialog left unhandled too.
            if (open_ && beneath(watched)) return true;
            break;
        default: break;
    }
    return QWidget::eventFilter(watched, event);
}

void ModalView::resizeEvent(QResizeEvent*) {
    place_dialog();
}

bool ModalView::focusNextPrevChild(bool next) {
    if (!open_) return QWidget::focusNextPrevChild(next);
    // Tab and Shift+Tab go round the dialog's own fields.
    QWidget* start = window()->focusWidget();
    if (!start || !holds(start)) start = dialog_;
    QWidget* candidate = start;
    for (int steps = 0; steps < 100000; ++steps) {
        candidate = next ? candidate->nextInFocusChain() : candidate->previousInFocusChain();
        if (!candidate || candidate == start) break;
        if (dialog_->isAncestorOf(candidate) && candidate->isVisible() && candidate->isEnabled() &&
            (candidate->focusPolicy() & Qt::TabFocus)) {
            candidate->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return true;
}

void ModalView::mousePressEvent(QMouseEvent* event) {
    event->accept();
    close_requested_();
}

void ModalView::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
}
void ModalView::mouseDoubleClickEvent(QMouseEvent* event) {
    event->accept();
}
void ModalView::wheelEvent(QWheelEvent* event) {
    event->accept();
}

}  // namespace tavrin_ui::modal
