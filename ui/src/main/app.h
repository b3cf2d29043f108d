#pragma once
// The application on Qt: the `Tavrin` state driven by the message runtime, and one
// top-level widget per window id. Opening a window creates its widget at once;
// the user closing it sends `CloseWindow`; each sync gives every window the view,
// title and theme its state calls for ("No windows open" until it is registered).
// A closed window's widget goes with its state; until then it stays hidden, and
// shows again when the state asks (`Tavrin::times_shown_again`). UI thread only.

#include <QPointer>
#include <QWidget>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "platform/gui/src/runtime.h"
#include "ui/src/main/tavrin.h"

namespace tavrin_ui {

class App {
public:
    // `exit` is called when the application asks to end (the last main window closed).
    explicit App(std::function<void()> exit);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    // Opens the first main window.
    void start();

    void dispatch(Message message) { runtime_.dispatch(std::move(message)); }
    const Tavrin& state() const { return state_; }
    // The window's top-level widget; null for an id with no window (closed, or never opened).
    QWidget* window(WindowId id) const;
    std::vector<WindowId> window_ids() const;

private:
    class HostWindow;

    WindowId open_window(const gui::WindowSettings& settings);
    void sync_views();

    Tavrin state_;
    std::function<void()> exit_;
    std::map<WindowId, std::unique_ptr<HostWindow>> windows_;
    gui::Runtime<Message> runtime_;
};

}  // namespace tavrin_ui
