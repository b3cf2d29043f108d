/*
 * Turns each application message into a change of window state plus a task that may bring further
 * messages. A window arrives in two steps: a Create message opens it, and once its id is known a
 * New message puts its state in the registry for its kind. After that, messages tagged with the id
 * are routed to that state, and the tasks it returns are tagged with the same id, so their
 * messages come back to it. Main-window events become Create messages or updates of the map
 * editors, while script-editor events keep the sets that decide when a closed editor is forgotten
 * and when the run may exit.
 */
#include "ui/src/main/tavrin.h"

#include "platform/logging/src/logging.h"
#include "theme/src/tavrin.h"

namespace tavrin_ui {

namespace {
constexpr const char* kTarget = "tavrin_ui";
namespace tw = windows::tavrin_window;
namespace se = windows::script_editor_window;
namespace me = windows::map_editor_window;
using Task = gui::Task<Message>;

// The window's state in its registry; null, with the warning, when the id is not there.
template <class Registry>
auto* registered(Registry& windows, WindowId id) {
    // Both returns must have the same type for `auto*` to be deduced, which is why the null below
    // is cast to the registry's mapped type.
    auto it = windows.find(id);
    if (it != windows.end()) return &it->second;
    TLOG_WARN(kTarget, "Received message for unknown window index: {}", gui::to_string(id));
    return static_cast<typename Registry::mapped_type*>(nullptr);
}

// A map editor's task as the application's: each message tagged with the window's id.
Task for_map_editor(WindowId id, gui::Task<me::Message> task) {
    return std::move(task).map([id](me::Message m) {
        return Message{Message::MapEditorWindowMessage{id, std::move(m)}};
    });
}

// `opened` runs only once the window has its id, so it must own what it captures; the message that
// asked for the window is gone by then.
Task open(WindowKind kind, std::move_only_function<Message(WindowId)> opened) {
    return Task::open_window(window_settings(kind), std::move(opened));
}
}  // namespace

// A main window has no minimum size; editor windows cannot shrink below 600 by 400.
gui::WindowSettings window_settings(WindowKind kind) {
    gui::WindowSettings settings{.width = 1024, .height = 768, .min_size = std::nullopt};
    if (kind != WindowKind::Main) settings.min_size = std::pair{600, 400};
    return settings;
}

// The registries are still empty on return. The first main window is registered when its
// `NewTavrinWindow` comes back through `update`.
std::pair<Tavrin, gui::Task<Message>> Tavrin::init() {
    return {Tavrin{}, open(WindowKind::Main, [](WindowId id) { return Message{Message::NewTavrinWindow{id}}; })};
}

gui::Task<Message> Tavrin::update(Message message) {
    // The message is taken by value, so each branch may move its payload out. The final branch
    // asserts the one remaining type: a new message alternative fails to compile until it gets a
    // branch here.
    return std::visit(
        [&]<class M>(M& msg) -> Task {
            if constexpr (std::is_same_v<M, Message::CloseWindow>) {
                return close_window(msg.id);
            } else if constexpr (std::is_same_v<M, Message::TavrinWindowMessage>) {
                return route_to_main_window(msg.id, std::move(msg.msg));
            } else if constexpr (std::is_same_v<M, Message::NewTavrinWindow>) {
                // Each main window is built from the same `session_ids_`, so session ids stay
                // distinct across windows.
                main_windows.insert_or_assign(msg.id, tw::TavrinWindow(session_ids_));
                return Task::none();
            } else if constexpr (std::is_same_v<M, Message::CreateTavrinWindow>) {
                return open(WindowKind::Main, [](WindowId id) { return Message{Message::NewTavrinWindow{id}}; });
            } else if constexpr (std::is_same_v<M, Message::ScriptEditorWindowMessage>) {
                return route_to_script_editor(msg.id, std::move(msg.msg));
            } else if constexpr (std::is_same_v<M, Message::NewScriptEditorWindow>) {
                auto [editor, task] = se::ScriptEditorWindow::create(tavrin_core::make_shared_string(*msg.server_name));
                // The editor is registered before its first task is returned, so the messages of
                // that task find it under this id.
                script_editor_windows.insert_or_assign(msg.id, std::move(editor));
                return std::move(task).map([id = msg.id](se::Message m) {
                    return Message{Message::ScriptEditorWindowMessage{id, std::move(m)}};
                });
            } else if constexpr (std::is_same_v<M, Message::CreateScriptEditorWindow>) {
                return open(WindowKind::ScriptEditor, [server = msg.server_name](WindowId id) {
                    return Message{Message::NewScriptEditorWindow{id, server}};
                });
            } else if constexpr (std::is_same_v<M, Message::MapEditorWindowMessage>) {
                return route_to_map_editor(msg.id, std::move(msg.msg));
            } else if constexpr (std::is_same_v<M, Message::NewMapEditorWindow>) {
                map_editor_windows.insert_or_assign(msg.id, me::MapEditorWindow(msg.mapper));
                return Task::none();
            } else {
                static_assert(std::is_same_v<M, Message::CreateMapEditorWindow>);
                return open(WindowKind::MapEditor, [mapper = msg.mapper](WindowId id) {
                    return Message{Message::NewMapEditorWindow{id, mapper}};
                });
            }
        },
        message.value);
}

// The id is looked up as a main window, then a script editor, then a map editor. An id in none of
// them is harmless, since the last erase removes nothing.
gui::Task<Message> Tavrin::close_window(WindowId id) {
    if (main_windows.erase(id) > 0) {
        if (!main_windows.empty()) return Task::none();
        // Set only when the last main window goes. If no editor is writing, the exit follows at
        // once, even with editor windows still open; otherwise a later `WritesDone` or window
        // close brings it.
        ending_ = true;
        for (auto& [editor_id, editor] : script_editor_windows) editor.reopenable = false;
        return end_when_written();
    }
    if (script_editor_windows.contains(id)) return close_script_editor(id);
    map_editor_windows.erase(id);
    return Task::none();
}

gui::Task<Message> Tavrin::close_script_editor(WindowId id) {
    if (editors_writing_.contains(id)) {
        // Written as if the window were open; it goes once the last write is done.
        closed_editors_.insert(id);
    } else {
        forget_script_editor(id);
    }
    // Asked here too because forgetting an editor may take away the last entry of `telling_`, the
    // only thing an ending run was still waiting for.
    return end_when_written();
}

// Does not touch `editors_writing_`, so the id must already be out of it: `close_script_editor`
// checks that first, and `WritesDone` erases it just before calling here.
void Tavrin::forget_script_editor(WindowId id) {
    script_editor_windows.erase(id);
    closed_editors_.erase(id);
    shown_again_.erase(id);
    telling_.erase(id);
}

gui::Task<Message> Tavrin::end_when_written() {
    if (!ending_ || !telling_.empty() || !editors_writing_.empty()) return Task::none();
    // Cleared so that the exit is handed out once; later calls find no end requested.
    ending_ = false;
    return Task::exit();
}

gui::Task<Message> Tavrin::route_to_main_window(WindowId id, tw::Message msg) {
    auto* window = registered(main_windows, id);
    if (!window) return Task::none();
    auto [window_task, event] = window->update(std::move(msg));
    // The id is captured by value, as the task's messages arrive after this call has returned.
    Task task = std::move(window_task).map([id](tw::Message m) {
        return Message{Message::TavrinWindowMessage{id, std::move(m)}};
    });
    if (!event) return task;
    std::visit(
        [&]<class E>(E& e) {
            if constexpr (std::is_same_v<E, tw::Event::OpenScriptEditor>) {
                task.append(Task::done(Message{Message::CreateScriptEditorWindow{e.server_name}}));
            } else if constexpr (std::is_same_v<E, tw::Event::OpenMapEditor>) {
                task.append(Task::done(Message{Message::CreateMapEditorWindow{e.mapper}}));
            } else {
                static_assert(std::is_same_v<E, tw::Event::SetCurrentLocation>);
                // Each map editor is updated right here, not through a queued message; only the
                // tasks they return are deferred, each tagged for its own editor.
                for (auto& [editor_id, editor] : map_editor_windows)
                    task.append(for_map_editor(editor_id, editor.update(me::Message{me::Message::SetCurrentLocation{
                                                              e.area_id, e.room_number}})));
            }
        },
        event->value);
    return task;
}

gui::Task<Message> Tavrin::route_to_script_editor(WindowId id, se::Message msg) {
    auto* editor = registered(script_editor_windows, id);
    if (!editor) return Task::none();
    auto [editor_task, events] = editor->update(std::move(msg));
    Task task = std::move(editor_task).map([id](se::Message m) {
        return Message{Message::ScriptEditorWindowMessage{id, std::move(m)}};
    });
    // An event may erase the editor's state (`WritesDone` on a closed editor), so `editor` must
    // not be used from here on. Its task was already moved out above.
    for (se::Event& event : events) task.append(on_script_editor_event(id, std::move(event)));
    // Must come after the loop, because the events are what fill and empty the sets this checks.
    task.append(end_when_written());
    return task;
}

gui::Task<Message> Tavrin::on_script_editor_event(WindowId id, se::Event event) {
    return std::visit(
        [&]<class E>(E& e) -> Task {
            if constexpr (std::is_same_v<E, se::Event::WritesBegun>) {
                editors_writing_.insert(id);
            } else if constexpr (std::is_same_v<E, se::Event::FilesChanged>) {
                return reload_sessions_of(*e.server);
            } else if constexpr (std::is_same_v<E, se::Event::WriteNotMade>) {
                // The player is told on the window, so it must be seen: shown again when
                // closed, and kept until closed when the run is ending.
                if (closed_editors_.erase(id) > 0) ++shown_again_[id];
                if (ending_) telling_.insert(id);
            } else {
                static_assert(std::is_same_v<E, se::Event::WritesDone>);
                // Erased before the editor is forgotten, as `forget_script_editor` leaves this set
                // alone.
                editors_writing_.erase(id);
                if (closed_editors_.contains(id)) forget_script_editor(id);
            }
            return Task::none();
        },
        event.value);
}

gui::Task<Message> Tavrin::route_to_map_editor(WindowId id, me::Message msg) {
    auto* editor = registered(map_editor_windows, id);
    if (!editor) return Task::none();
    return for_map_editor(id, editor->update(std::move(msg)));
}

// Goes through queued messages instead of touching the panes, so it can stay const, and each
// reload takes the window's usual update path. With no pane on that server the task is empty.
gui::Task<Message> Tavrin::reload_sessions_of(const std::string& server_name) const {
    // Every pane of that server, in every main window, reloads its definitions.
    Task reloads;
    for (const auto& [id, window] : main_windows) {
        for (const auto& pane : window.session_panes) {
            if (pane.server_name() != server_name) continue;
            reloads.append(Task::done(Message{Message::TavrinWindowMessage{
                id, tw::Message{tw::Message::SessionPaneUserAction{pane.session_id(),
                                                                   components::session_pane::Message::Reload{}}}}}));
        }
    }
    return reloads;
}

gui::Subscription<Message> Tavrin::subscription() const {
    std::vector<gui::Subscription<Message>> parts;
    for (const auto& [id, window] : main_windows) {
        // Only main windows contribute subscriptions. Each is tagged with its window's id, and its
        // messages are wrapped with that id so `update` can route them back.
        parts.push_back(window.subscription().tagged(gui::to_string(id)).map([id](tw::Message m) {
            return Message{Message::TavrinWindowMessage{id, std::move(m)}};
        }));
    }
    return gui::Subscription<Message>::batch(std::move(parts));
}

// An editor closed during its writes is still reported as a script editor, since its state stays
// registered until it is forgotten.
std::optional<WindowKind> Tavrin::kind(WindowId id) const {
    if (main_windows.contains(id)) return WindowKind::Main;
    if (script_editor_windows.contains(id)) return WindowKind::ScriptEditor;
    if (map_editor_windows.contains(id)) return WindowKind::MapEditor;
    return std::nullopt;
}

unsigned Tavrin::times_shown_again(WindowId id) const {
    auto it = shown_again_.find(id);
    return it == shown_again_.end() ? 0 : it->second;
}

// An id not registered as a main window gets the secondary theme, including a window that is open
// but not yet registered.
tavrin_theme::Theme Tavrin::theme(WindowId id) const {
    return main_windows.contains(id) ? tavrin_theme::tavrin::tavrin() : tavrin_theme::tavrin::secondary_window();
}

std::string Tavrin::title(WindowId id) const {
    if (auto it = script_editor_windows.find(id); it != script_editor_windows.end())
        return "tavrin automations - " + *it->second.server_name;
    return "tavrin";
}

}  // namespace tavrin_ui
