/*
 * Shows tooltips with one label that moves from widget to widget. The application-wide event
 * filter takes the tooltip event of a widget that has text, places the label below it and
 * remembers the widget as its owner. The owner being left, hidden or destroyed, or its window
 * losing activation, hides the label again. Those later events are only watched, not consumed, so
 * the widgets still receive them.
 */
#include "theme/src/tooltip.h"

#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <algorithm>

#include "theme/src/builtins/styles.h"
#include "theme/src/qt.h"

namespace tavrin_theme::qt {

namespace {

constexpr int kPadding = 5;
constexpr const char* kTooltipName = "tooltip";

class TooltipHandler : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ToolTip: {
                // A widget without a text of its own lets the event go on to its parent.
                if (!watched->isWidgetType()) return false;
                auto* widget = static_cast<QWidget*>(watched);
                if (widget->toolTip().isEmpty()) return false;
                show_below(widget);
                event->accept();
                return true;
            }
            case QEvent::Leave:
            case QEvent::Hide:
                if (watched == owner_) hide();
                break;
            case QEvent::WindowDeactivate:
                if (label_ && watched == label_->parentWidget()) hide();
                break;
            default: break;
        }
        return false;
    }

private:
    void show_below(QWidget* widget) {
        QWidget* window = widget->window();
        if (!label_ || label_->parentWidget() != window) {
            // The label is a child of one window, so a widget in another window needs a new label.
            // If the old window was destroyed it took the label with it, and the QPointer then
            // reads null.
            delete label_;
            label_ = new QLabel(window);
            label_->setObjectName(kTooltipName);
            label_->setAttribute(Qt::WA_TransparentForMouseEvents);
            const QString selector = QStringLiteral("QLabel#%1").arg(kTooltipName);
            label_->setStyleSheet(container_rules(selector, builtins::ContainerStyle{}) +
                                  QStringLiteral("%1 { padding: %2px; }").arg(selector).arg(kPadding));
        }
        if (owner_ != widget) {
            if (owner_) disconnect(owner_, &QObject::destroyed, this, nullptr);
            owner_ = widget;
            connect(widget, &QObject::destroyed, this, [this] { hide(); });
        }
        label_->setText(widget->toolTip());
        label_->adjustSize();
        const QPoint below = widget->mapTo(window, QPoint(0, widget->height()));
        const int x = below.x() + (widget->width() - label_->width()) / 2;
        // A widget 40 wide at x 0 with a label 100 wide gives x = -30, clamped to 0. The inner max
        // keeps the upper bound from going below 0 when the label is larger than the window, since
        // std::clamp needs low <= high.
        label_->move(std::clamp(x, 0, std::max(0, window->width() - label_->width())),
                     std::clamp(below.y(), 0, std::max(0, window->height() - label_->height())));
        label_->raise();
        label_->show();
    }

    void hide() {
        if (label_) label_->hide();
        owner_ = nullptr;
    }

    QPointer<QLabel> label_;
    QPointer<QWidget> owner_;
};

}  // namespace

void install_tooltips() {
    static QPointer<TooltipHandler> handler;
    if (handler || !qApp) return;
    handler = new TooltipHandler(qApp);
    qApp->installEventFilter(handler);
}

}  // namespace tavrin_theme::qt
