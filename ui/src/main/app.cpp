/*
 * Ties the message runtime to Qt. The runtime's callbacks change the one state, open top-level
 * windows and, through sync_views, push the state into them. Events go the other way: a view's
 * message is tagged with its window id and sent to the runtime, whose update callback hands it to
 * the state. A window starts with a placeholder, gets its real view at the sync after its id is
 * registered, and once closed stays in the map until its state is gone too.
 */
#include "ui/src/main/app.h"

#include <QCloseEvent>
#include <QLabel>
#include <QVBoxLayout>

#include "theme/src/qt.h"
#include "ui/src/windows/map_editor_window/view.h"
#include "ui/src/windows/script_editor_window/view.h"
#include "ui/src/windows/tavrin_window/view.h"

namespace tavrin_ui {

namespace tw = windows::tavrin_window;
namespace se = windows::script_editor_window;
namespace me = windows::map_editor_window;

// One operating-system window. Its content is rebuilt only when the kind of state
// behind the id changes (registration); otherwise each sync updates it in place.
class App::HostWindow : public QWidget {
public:
    HostWindow(WindowId id, gui::Send<Message> send) : id_(id), send_(std::move(send)) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
        // The window's minimum size is what its settings say, never its content's.
        layout->setSizeConstraint(QLayout::SetNoConstraint);
    }

    bool closed() const { return closed_; }

    void sync(const Tavrin& state) {
        if (closed_) {
            // Closed by the player, and shown again while its state has something to tell.
            const unsigned shown_again = state.times_shown_again(id_);
            // The counter is compared with the last one acted on, so each request shows the window
            // once: with 0 remembered, a count of 1 shows it, and after another closing only a
            // count other than 1 does so again. An id without a kind returns before the count is
            // stored.
            if (shown_again == shown_again_ || !state.kind(id_)) return;
            shown_again_ = shown_again;
            closed_ = false;
            show();
        }
        auto kind = state.kind(id_);
        // The null check covers the first sync, when kind and kind_ can both be empty and would
        // compare equal.
        if (!content_ || kind != kind_) rebuild(state, kind);
        auto title = QString::fromStdString(state.title(id_));
        if (windowTitle() != title) setWindowTitle(title);
        // At most one of these three pointers is set, and rebuild has just cleared that of a
        // former kind, so at() is called only on the container that matches the current kind.
        if (main_view_) main_view_->sync(state.main_windows.at(id_));
        if (script_editor_view_) script_editor_view_->sync(state.script_editor_windows.at(id_));
        if (map_editor_view_) map_editor_view_->sync(state.map_editor_windows.at(id_));
    }

protected:
    void closeEvent(QCloseEvent* event) override {
        event->accept();
        // Further close events on a closed window send nothing, so each closing yields one
        // CloseWindow.
        if (closed_) return;
        closed_ = true;
        send_(Message{Message::CloseWindow{id_}});
    }

private:
    template <class ChildMsg, class Wrap>
    gui::Send<ChildMsg> send_for(Wrap wrap) {
        // The id is captured by value, so the wrapping lambda holds no pointer to this window.
        return gui::map_send<ChildMsg, Message>(send_, [id = id_, wrap](ChildMsg m) { return wrap(id, std::move(m)); });
    }

    void rebuild(const Tavrin& state, std::optional<WindowKind> kind) {
        // Deleting the old content also takes it out of the layout. The view pointers alias it, so
        // they are cleared before a new one is chosen.
        delete content_;
        main_view_ = nullptr;
        script_editor_view_ = nullptr;
        map_editor_view_ = nullptr;
        kind_ = kind;
        const auto theme = state.theme(id_);
        tavrin_theme::qt::apply_window(this, theme);
        if (!kind) {
            auto* text = new QLabel("No windows open");
            content_ = text;
        } else if (*kind == WindowKind::Main) {
            content_ = main_view_ =
                new tw::TavrinWindowView(theme, send_for<tw::Message>([](WindowId id, tw::Message m) {
                                             return Message{Message::TavrinWindowMessage{id, std::move(m)}};
                                         }));
        } else if (*kind == WindowKind::ScriptEditor) {
            content_ = script_editor_view_ =
                new se::ScriptEditorWindowView(theme, send_for<se::Message>([](WindowId id, se::Message m) {
                                                   return Message{Message::ScriptEditorWindowMessage{id, std::move(m)}};
                                               }));
        } else {
            // Any kind not tested above ends here, so a new WindowKind needs its own branch before
            // this one.
            content_ = map_editor_view_ =
                new me::MapEditorWindowView(theme, send_for<me::Message>([](WindowId id, me::Message m) {
                                                return Message{Message::MapEditorWindowMessage{id, std::move(m)}};
                                            }));
        }
        // Adding the content to the layout makes this window its parent and owner.
        layout()->addWidget(content_);
        // A layout shows a child of a visible window only on a later turn; the new view is due now.
        content_->show();
    }

    WindowId id_;
    gui::Send<Message> send_;
    bool closed_ = false;
    unsigned shown_again_ = 0;
    std::optional<WindowKind> kind_;
    QWidget* content_ = nullptr;
    tw::TavrinWindowView* main_view_ = nullptr;
    se::ScriptEditorWindowView* script_editor_view_ = nullptr;
    me::MapEditorWindowView* map_editor_view_ = nullptr;
};

// The callbacks capture this. As runtime_ is the last member declared, the state, exit function
// and window map they use are built before it and destroyed after it.
App::App(std::function<void()> exit)
    : exit_(std::move(exit)),
      runtime_(gui::Runtime<Message>::Application{
          .update = [this](Message msg) { return state_.update(std::move(msg)); },
          .subscription = [this] { return state_.subscription(); },
          .sync_views = [this] { sync_views(); },
          .open_window = [this](const gui::WindowSettings& settings) { return open_window(settings); },
          .exit = [this] { exit_(); },
      }) {}

// Defined here because destroying the map's unique_ptrs needs the complete HostWindow.
App::~App() = default;

void App::start() {
    auto [state, task] = Tavrin::init();
    // The state is in place before the runtime gets the first task, since the callbacks read
    // state_.
    state_ = std::move(state);
    runtime_.start(std::move(task));
}

QWidget* App::window(WindowId id) const {
    auto it = windows_.find(id);
    return it == windows_.end() || it->second->closed() ? nullptr : it->second.get();
}

std::vector<WindowId> App::window_ids() const {
    std::vector<WindowId> ids;
    for (const auto& [id, window] : windows_)
        if (!window->closed()) ids.push_back(id);
    return ids;
}

WindowId App::open_window(const gui::WindowSettings& settings) {
    WindowId id = WindowId::unique();
    auto window = std::make_unique<HostWindow>(id, runtime_.sender());
    window->resize(settings.width, settings.height);
    if (settings.min_size) window->setMinimumSize(settings.min_size->first, settings.min_size->second);
    // Synced before it is shown, so the window appears with content; its id is brand new, so that
    // is the placeholder.
    window->sync(state_);
    window->show();
    windows_.emplace(id, std::move(window));
    return id;
}

void App::sync_views() {
    // A closed window goes with its state: an editor's state stays while its writes go on.
    std::erase_if(windows_, [this](const auto& entry) { return entry.second->closed() && !state_.kind(entry.first); });
    for (auto& [id, window] : windows_) window->sync(state_);
}

}  // namespace tavrin_ui
