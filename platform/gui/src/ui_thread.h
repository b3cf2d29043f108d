#pragma once
// Getting work onto the UI thread and off it.

#include <functional>
#include <memory>

class QWidget;

namespace gui {

// Posts calls to the UI thread (a queued invocation on the application object) for
// as long as it is open. post() may be called from any thread; close() and the
// calls themselves happen on the UI thread, so a closed mailbox runs nothing more.
class Mailbox : public std::enable_shared_from_this<Mailbox> {
public:
    static std::shared_ptr<Mailbox> create();
    void post(std::move_only_function<void()> call);
    void close() { open_ = false; }
    bool is_open() const { return open_; }

private:
    Mailbox() = default;
    bool open_ = true;
};

// Calls `before` ahead of every key press and mouse button press the application
// delivers (to any object, while it lives), so that what earlier input asked for
// is in place before the next input is handled. `before` may destroy the event's
// receiver; the event then goes no further. Needs a QApplication to act.
class InputGate {
public:
    explicit InputGate(std::function<void()> before);
    ~InputGate();
    InputGate(const InputGate&) = delete;
    InputGate& operator=(const InputGate&) = delete;

private:
    class Filter;
    Filter* filter_;
};

// Runs `work` on the shared worker pool.
void run_on_worker(std::move_only_function<void()> work);

// Widgets named by a WidgetId, for the focus and select-text operations. A widget
// is forgotten when it is destroyed.
void bind_widget(const class WidgetId& id, QWidget* widget);
QWidget* find_widget(const WidgetId& id);
// Focus the widget; false when no live widget has the id.
bool focus_widget(const WidgetId& id);
// Select all text of a line edit or text editor with the id; false when none has it.
bool select_all_in_widget(const WidgetId& id);
// Select [start, end) (UTF-16 units, clamped to the text) of a line edit with the
// id, the cursor at `end`; false when none has it.
bool select_range_in_widget(const WidgetId& id, int start, int end);

}  // namespace gui
