/*
 * Connects worker threads and the Qt event loop to the message layer. Mailbox queues calls onto
 * the thread of qApp, run_on_worker() hands work to the global thread pool, and InputGate runs a
 * callback ahead of key, input method and mouse press events. Widgets are looked up by id in one
 * map without a lock, so binding and lookup belong on the UI thread.
 */
#include "platform/gui/src/ui_thread.h"

#include <QApplication>
#include <QEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTextEdit>
#include <QThreadPool>
#include <algorithm>
#include <unordered_map>

#include "platform/gui/src/ids.h"

namespace gui {

std::shared_ptr<Mailbox> Mailbox::create() {
    return std::shared_ptr<Mailbox>(new Mailbox());
}

void Mailbox::post(std::move_only_function<void()> call) {
    // Qt copies the functor it is given: carry the move-only call by pointer.
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(call));
    QMetaObject::invokeMethod(
        qApp,
        [self = shared_from_this(), shared] {
            // Tested on delivery, not on posting: a call still queued when the mailbox closes is
            // dropped, as Runtime's calls hold a bare `this`.
            if (self->open_) (*shared)();
        },
        Qt::QueuedConnection);
}

class InputGate::Filter : public QObject {
public:
    explicit Filter(std::function<void()> before) : before_(std::move(before)) {}

protected:
    bool eventFilter(QObject* receiver, QEvent* event) override {
        switch (event->type()) {
            case QEvent::ShortcutOverride:
            case QEvent::KeyPress:
            case QEvent::InputMethod:
            case QEvent::MouseButtonPress:
            case QEvent::MouseButtonDblClick: {
                if (running_) break;
                // The callback may sync the views and delete the receiver. The pointer then turns
                // null, and returning true keeps the event from a dead object.
                QPointer<QObject> alive(receiver);
                running_ = true;
                before_();
                running_ = false;
                if (!alive) return true;
                break;
            }
            default: break;
        }
        return false;
    }

private:
    std::function<void()> before_;
    bool running_ = false;
};

InputGate::InputGate(std::function<void()> before) : filter_(new Filter(std::move(before))) {
    // Installed on the application, the filter sees events for its objects; with no application
    // yet, nothing is installed.
    if (qApp) qApp->installEventFilter(filter_);
}

InputGate::~InputGate() {
    delete filter_;
}

void run_on_worker(std::move_only_function<void()> work) {
    auto shared = std::make_shared<std::move_only_function<void()>>(std::move(work));
    QThreadPool::globalInstance()->start([shared] { (*shared)(); });
}

namespace {
std::unordered_map<WidgetId, QPointer<QWidget>>& widgets() {
    static std::unordered_map<WidgetId, QPointer<QWidget>> map;
    return map;
}
}  // namespace

void bind_widget(const WidgetId& id, QWidget* widget) {
    auto& map = widgets();
    // Sweeping destroyed widgets at each binding keeps the map from growing.
    std::erase_if(map, [](const auto& entry) { return entry.second.isNull(); });
    map[id] = widget;
}

QWidget* find_widget(const WidgetId& id) {
    auto it = widgets().find(id);
    return it == widgets().end() ? nullptr : it->second.data();
}

bool focus_widget(const WidgetId& id) {
    QWidget* widget = find_widget(id);
    if (!widget) return false;
    widget->setFocus(Qt::OtherFocusReason);
    return true;
}

bool select_all_in_widget(const WidgetId& id) {
    // A null widget fails each cast below and ends in false.
    QWidget* widget = find_widget(id);
    if (auto* line = qobject_cast<QLineEdit*>(widget)) {
        line->selectAll();
        return true;
    }
    if (auto* text = qobject_cast<QTextEdit*>(widget)) {
        text->selectAll();
        return true;
    }
    if (auto* plain = qobject_cast<QPlainTextEdit*>(widget)) {
        plain->selectAll();
        return true;
    }
    return false;
}

bool select_range_in_widget(const WidgetId& id, int start, int end) {
    auto* line = qobject_cast<QLineEdit*>(find_widget(id));
    if (!line) return false;
    int length = static_cast<int>(line->text().size());
    start = std::clamp(start, 0, length);
    // Uses the clamped start as lower bound, so the length is never negative: with 5 characters,
    // (3, 9) selects 2 and (3, 1) selects none.
    end = std::clamp(end, start, length);
    line->setSelection(start, end - start);
    return true;
}

}  // namespace gui
