#pragma once
// The application: one registry per kind of window, keyed by window id. It opens
// windows on request, registers their state once they exist, routes each window's
// messages to it, turns main-window requests into editor windows and broadcasts,
// forgets closed windows, and asks to exit when the last main window is gone.
// Plain state on the UI thread; the widgets live in app.h.
//
// Every Save or Delete pressed in an automation editor is written, whatever
// closes: an editor closed while its writes go on keeps its state, unseen,
// until the last is written, and the run ends only once no editor has writes
// left. A press that cannot be written is told on its editor's window, shown
// again when it was closed; a run asked to end then waits for the player to
// close that window.

#include <map>
#include <optional>
#include <set>
#include <string>
#include <utility>

#include "platform/gui/src/subscription.h"
#include "platform/gui/src/task.h"
#include "theme/src/theme.h"
#include "ui/src/main/message.h"

namespace tavrin_ui {

enum class WindowKind { Main, ScriptEditor, MapEditor };

gui::WindowSettings window_settings(WindowKind kind);

class Tavrin {
public:
    // Three empty registries and the task that opens the first main window.
    static std::pair<Tavrin, gui::Task<Message>> init();

    gui::Task<Message> update(Message message);
    gui::Subscription<Message> subscription() const;

    // Which registry holds the id; nothing while the window's state is not registered.
    std::optional<WindowKind> kind(WindowId id) const;
    // How often the window, closed by the player, was shown again to tell of a
    // press that could not be written; a window follows each new count by showing.
    unsigned times_shown_again(WindowId id) const;
    // The editor has a Save or Delete being written or waiting.
    bool writes_pending(WindowId id) const { return editors_writing_.contains(id); }
    tavrin_theme::Theme theme(WindowId id) const;
    std::string title(WindowId id) const;
    // After a server's automation files were written: one `Reload` for every pane of
    // that server, in every main window.
    gui::Task<Message> reload_sessions_of(const std::string& server_name) const;

    std::map<WindowId, windows::tavrin_window::TavrinWindow> main_windows;
    std::map<WindowId, windows::script_editor_window::ScriptEditorWindow> script_editor_windows;
    std::map<WindowId, windows::map_editor_window::MapEditorWindow> map_editor_windows;

private:
    gui::Task<Message> close_window(WindowId id);
    gui::Task<Message> close_script_editor(WindowId id);
    void forget_script_editor(WindowId id);
    // The exit, once the run was asked to end and no editor's write is left or told.
    gui::Task<Message> end_when_written();
    gui::Task<Message> route_to_main_window(WindowId id, windows::tavrin_window::Message msg);
    gui::Task<Message> route_to_script_editor(WindowId id, windows::script_editor_window::Message msg);
    gui::Task<Message> on_script_editor_event(WindowId id, windows::script_editor_window::Event event);
    gui::Task<Message> route_to_map_editor(WindowId id, windows::map_editor_window::Message msg);

    // Shared by every main window, so no two sessions of the run get the same id.
    windows::tavrin_window::SessionIdCounter session_ids_;
    // Editors between their `WritesBegun` and `WritesDone`.
    std::set<WindowId> editors_writing_;
    // Editors whose window the player closed while their writes went on.
    std::set<WindowId> closed_editors_;
    std::map<WindowId, unsigned> shown_again_;
    // The last main window is gone: the run ends once every write is done.
    bool ending_ = false;
    // Editors that told of a press not written after the run was asked to end.
    std::set<WindowId> telling_;
};

}  // namespace tavrin_ui
