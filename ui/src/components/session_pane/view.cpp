/*
 * Builds one pane's widgets as a column of title bar, output stack and input line, and keeps them
 * in step with the SessionPane it is shown. What the user does leaves through send_ as a Message
 * and changes nothing here directly; the new state comes back through sync(). The make_ methods
 * fill the member pointers that sync() dereferences, so all three must have run before its first
 * call at the end of the constructor.
 */
#include "ui/src/components/session_pane/view.h"

#include <QFocusEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

#include "platform/gui/src/ui_thread.h"
#include "theme/src/builtins/colors.h"
#include "theme/src/qt.h"

namespace tavrin_ui::components::session_pane {

namespace {

namespace colors = tavrin_theme::builtins::colors;
using tavrin_theme::qt::css;

// The input line: its padding, and its text's line height as a multiple of the
// text size.
constexpr int kInputPadding = 5;
constexpr double kLineHeight = 1.3;
// The arg() calls fill the lowest marker still left, so their order must follow %1 to %7. The
// hover border takes one pixel on each side and the hover padding gives one back (5 becomes 1 +
// 4), so the text does not move under the pointer.
const QString kInputLineStyle = QStringLiteral(
                                    "QLineEdit { background: %1; color: %2; border: 0px; border-radius: 2px;"
                                    " padding: %3px; selection-background-color: %4; }"
                                    " QLineEdit:hover:!focus { border: 1px solid %5; padding: %6px; }"
                                    " QLineEdit:disabled { background: %7; }")
                                    .arg(css(colors::kInputLineBackground), css(colors::kInputLineText))
                                    .arg(kInputPadding)
                                    .arg(css(colors::kInputLineSelection), css(colors::kInputLineHoverBorder))
                                    .arg(kInputPadding - 1)
                                    .arg(css(colors::kInputLineDisabledBackground));

// A widget that reports a left press anywhere on it (its buttons keep theirs).
class PressArea : public QWidget {
public:
    explicit PressArea(std::function<void()> on_press) : on_press_(std::move(on_press)) {}

protected:
    // The base handler leaves the press unaccepted, so it still travels on to the parent widget.
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) on_press_();
        QWidget::mousePressEvent(event);
    }

private:
    std::function<void()> on_press_;
};

// Reports each time the watched widget takes the keyboard by a click.
class ClickFocusWatch : public QObject {
public:
    // The watch is a child of the widget it watches, so Qt deletes both together and nobody has to
    // keep the pointer.
    ClickFocusWatch(QObject* watched, std::function<void()> on_focus)
        : QObject(watched), on_focus_(std::move(on_focus)) {
        watched->installEventFilter(this);
    }

protected:
    // Focus gained by Tab or from code has another reason and is not reported. Returning false
    // lets the widget handle the event as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::FocusIn && static_cast<QFocusEvent*>(event)->reason() == Qt::MouseFocusReason)
            on_focus_();
        return false;
    }

private:
    std::function<void()> on_focus_;
};

// Keeps every child at its own full size: the output, and the widgets over it.
class Stack : public QWidget {
protected:
    // Children that are not widgets are skipped by the cast.
    void resizeEvent(QResizeEvent*) override {
        for (QObject* child : children())
            if (auto* widget = qobject_cast<QWidget*>(child)) widget->setGeometry(rect());
    }
};

// A profile "Main" on a server "Test" gives "Main (Test)".
std::string title_text(const SessionPane& pane) {
    return pane.profile_name() + " (" + pane.server_name() + ")";
}

}  // namespace

SessionPaneView::SessionPaneView(const SessionPane& pane, gui::Send<Message> send, QWidget* parent)
    : QWidget(parent), send_(std::move(send)) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(10, 0, 10, 10);
    column->setSpacing(10);
    column->addWidget(make_title_bar());
    column->addWidget(make_body(pane), 1);
    column->addWidget(make_input_line(pane));
    // The title holds at least " ()", so it differs from the empty shown_title_ and this first
    // call always sets it.
    sync(pane, true, true);
}

QWidget* SessionPaneView::make_title_bar() {
    title_bar_ = new PressArea([this] { send_(Message::Activate{}); });
    auto* row = new QHBoxLayout(title_bar_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    title_ = new QLabel;
    QFont font(QStringLiteral("Geist"));
    font.setPixelSize(16);
    title_->setFont(font);
    close_ = new QPushButton(QStringLiteral("\u00d7"));
    reconnect_ = new QPushButton(QStringLiteral("Reconnect"));
    for (QPushButton* button : {close_, reconnect_}) {
        button->setStyleSheet(QStringLiteral("padding: 2px;"));
        // A click on a button must not take the keyboard away from the input line.
        button->setFocusPolicy(Qt::NoFocus);
    }
    connect(close_, &QPushButton::clicked, this, [this] { send_(Message::Close{}); });
    connect(reconnect_, &QPushButton::clicked, this, [this] { send_(Message::Reconnect{}); });
    row->addWidget(title_, 0, Qt::AlignVCenter);
    row->addWidget(close_, 0, Qt::AlignVCenter);
    row->addWidget(reconnect_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    return title_bar_;
}

QWidget* SessionPaneView::make_body(const SessionPane& pane) {
    auto* body = new Stack;
    output_ = new widgets::split_terminal_pane::SplitTerminalPane(pane.buffer(), pane.selection(), body);
    output_->set_on_press([this] { send_(Message::Activate{}); });
    // Made after the output, because Qt stacks later siblings on top.
    script_widgets_ =
        new script_widgets::ScriptWidgetsLayer(tavrin_theme::qt::color(colors::kSessionPaneBackground), body);
    return body;
}

session_input::SessionInputView* SessionPaneView::make_input_line(const SessionPane& pane) {
    input_line_ = new session_input::SessionInputView(
        pane.input(), gui::map_send<session_input::Message>(
                          send_, [](session_input::Message msg) -> Message { return Message::Input{std::move(msg)}; }));
    // The height below uses pixelSize(), which is -1 for a font sized in points. At 16 pixels it
    // comes to 10 + 20.8, rounded to 31.
    const QFont& font = widgets::split_terminal_pane::terminal_pane::terminal_font();
    input_line_->setFont(font);
    input_line_->setStyleSheet(kInputLineStyle);
    // Qt would add a margin of its own above and below the text.
    input_line_->setFixedHeight(static_cast<int>(std::lround(2 * kInputPadding + kLineHeight * font.pixelSize())));
    // Has Qt repaint the line when the pointer enters or leaves, so that the :hover rule shows.
    input_line_->setAttribute(Qt::WA_Hover);
    new ClickFocusWatch(input_line_, [this] { send_(Message::InputFocused{}); });
    return input_line_;
}

void SessionPaneView::sync(const SessionPane& pane, bool show_title_bar, bool active) {
    title_bar_->setVisible(show_title_bar);
    if (auto title = title_text(pane); title != shown_title_) {
        title_->setText(QString::fromStdString(title));
        shown_title_ = std::move(title);
    }
    reconnect_->setVisible(!pane.connected());
    // Any difference counts, not just a higher number; an unchanged revision leaves the output
    // unpainted.
    if (pane.buffer_revision() != shown_revision_) {
        shown_revision_ = pane.buffer_revision();
        output_->invalidate();
    }
    script_widgets_->sync(pane.jsx_root().snapshot());
    input_line_->sync(pane.input());
    input_line_->set_pane_active(active);
}

}  // namespace tavrin_ui::components::session_pane
