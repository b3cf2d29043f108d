#pragma once
// The automation editor window of one server: state, messages and update.
//
// Plain state on the UI thread. The window reads the server's automation files
// on the tree's own thread (`on_tree_thread`) when it is created, and writes them
// there at every save and delete; a task's pool worker only waits for it. A Save
// or Delete is fixed at its press (`WriteRequest`): the definition it was pressed
// on and its form as it stood then; one pressed while a write runs waits for it
// and is then written as it was pressed, whatever the form shows by then, or
// refused with a message. The write makes the changed tree, writes the files,
// and brings back the new version of the tree (`ScriptsSaved`); the tree is
// shared, never changed in place, so the view goes on showing it meanwhile.
// An update tells the application what happened, in order, as events: writes
// began, the files changed (it has that server's sessions reload), a press was
// not written, the last write is done.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/shared_string.h"
#include "core/src/tagged_union.h"
#include "platform/gui/src/task.h"
#include "ui/src/helpers/hotkeys.h"
#include "ui/src/windows/script_editor_window/scripts.h"

namespace tavrin_ui::windows::script_editor_window {

using helpers::hotkeys::MaybePhysicalKey;

// A row of the tree: the definition's `package` (absent at the root and for a
// folder) and the entry's name.
struct ScriptKey {
    std::optional<std::string> folder;
    std::string name;
    bool operator==(const ScriptKey&) const = default;
};

enum class EditMode { Create, Edit };

// What the right-hand side shows.
struct Pane {
    struct Welcome {
        bool operator==(const Welcome&) const = default;
    };
    struct Errors {
        tavrin_core::SharedStringList errors;
    };
    struct Editor {
        // The name the script has in the tree; absent for one not saved yet.
        std::optional<std::string> stored_name;
        // The name field as typed; absent (empty) until typed into.
        std::optional<std::string> name;
        Script script;
        std::optional<std::string> name_error;
        EditMode mode = EditMode::Create;
        // Which opening of a form this is: a write pressed on it is kept to it.
        std::uint64_t id = 0;
    };
    std::variant<Welcome, Errors, Editor> value;
};

// The code editor's text. Cursor and selection live in the editor widget;
// `revision` moves on whenever the text is replaced rather than edited, so the
// view knows when to load it into the widget.
struct ScriptContent {
    std::string text;
    std::uint64_t revision = 0;
};

// A Save or Delete as it was pressed.
struct WriteRequest {
    struct Save {
        std::string name;
        // The name the script has in the tree; absent for one not saved yet.
        std::optional<std::string> stored_name;
        // The script to store, its body included.
        Script script;
    };
    struct Delete {
        std::string name;
        // The deleted definition's `package`.
        std::optional<std::string> folder;
    };
    // The form it was pressed on (`Pane::Editor::id`).
    std::uint64_t form = 0;
    std::variant<Save, Delete> value;

    // The definition it acts on, for messages.
    const std::string& name() const;
};

struct Message {
    struct AddAlias {};
    struct AddTrigger {};
    struct AddHotkey {};
    struct ScriptsLoaded {
        SharedScriptTree scripts;
        tavrin_core::SharedStringList errors;
        KeptDefinitions kept;
    };
    struct ShowErrorPane {
        tavrin_core::SharedStringList errors;
    };
    struct ScriptSelected {
        std::optional<std::string> folder;
        std::string name;
        Script script;
    };
    struct SetScriptName {
        std::string name;
    };
    struct SetScriptLanguage {
        ScriptLang language;
    };
    struct DiscardScriptChanges {};
    struct DeleteScript {};
    struct SaveScript {};
    struct SetAliasPattern {
        std::string pattern;
    };
    struct MarkHotkeyState {
        std::vector<MaybePhysicalKey> keys;
    };
    struct AddTriggerPattern {};
    struct RemoveTriggerPattern {
        std::size_t index;
    };
    struct SetTriggerPatternAt {
        std::size_t index;
        std::string text;
    };
    struct AddTriggerAntiPattern {};
    struct RemoveTriggerAntiPattern {
        std::size_t index;
    };
    struct SetTriggerAntiPatternAt {
        std::size_t index;
        std::string text;
    };
    struct AddTriggerRawPattern {};
    struct RemoveTriggerRawPattern {
        std::size_t index;
    };
    struct SetTriggerRawPatternAt {
        std::size_t index;
        std::string text;
    };
    // The code editor's whole text after an edit.
    struct ScriptEditorAction {
        std::string text;
    };
    // A save's or delete's write is done.
    struct ScriptsSaved {
        tavrin_core::SharedString server;
        // The tree the files hold now (the one the write began with when nothing
        // was written), and the kept definitions with their fingerprints
        // following the files written.
        SharedScriptTree scripts;
        KeptDefinitions kept;
        std::optional<SaveFailure> failure;
        // The failure is the change's own (its name or its folder): nothing was written.
        bool refused = false;
        // After a failure that left files changed, `scripts` and `kept` are what
        // the files hold now, read afresh.
        bool reloaded = false;
        WriteRequest request;

        // The files hold something new: what the write wrote, or after a failure
        // that left files changed, what was read afresh.
        bool files_changed() const { return !failure || reloaded; }
    };

    using Value =
        std::variant<AddAlias, AddTrigger, AddHotkey, ScriptsLoaded, ShowErrorPane, ScriptSelected, SetScriptName,
                     SetScriptLanguage, DiscardScriptChanges, DeleteScript, SaveScript, SetAliasPattern,
                     MarkHotkeyState, AddTriggerPattern, RemoveTriggerPattern, SetTriggerPatternAt,
                     AddTriggerAntiPattern, RemoveTriggerAntiPattern, SetTriggerAntiPatternAt, AddTriggerRawPattern,
                     RemoveTriggerRawPattern, SetTriggerRawPatternAt, ScriptEditorAction, ScriptsSaved>;
    Value value;

    TAVRIN_TAGGED_UNION(Message)
};

// What happened in an update that the application acts on.
struct Event {
    // A Save or Delete began with no write under way: the editor has writes
    // left until `WritesDone`, and must stay, even closed, until then.
    struct WritesBegun {};
    // The server's automation files hold something new: its sessions reload.
    struct FilesChanged {
        tavrin_core::SharedString server;
    };
    // A press was refused or failed to be written; the window tells why, so it must be seen.
    struct WriteNotMade {};
    // Every press so far is written or told: no write is left.
    struct WritesDone {};

    using Value = std::variant<WritesBegun, FilesChanged, WriteNotMade, WritesDone>;
    Value value;

    TAVRIN_TAGGED_UNION(Event)
};

class ScriptEditorWindow {
public:
    struct Update {
        gui::Task<Message> task;
        // In the order they happened.
        std::vector<Event> events;
    };

    // The state, and the task that delivers the server's scripts (read here) to it.
    static std::pair<ScriptEditorWindow, gui::Task<Message>> create(tavrin_core::SharedString server_name);

    Update update(Message message);

    // The chord of a stored hotkey as the recorder shows it: its known modifier
    // strings as named keys, then its key.
    static std::vector<MaybePhysicalKey> hotkey_definition_to_maybe_physical_keys(const HotkeyDefinition& definition);

    tavrin_core::SharedString server_name;
    // Never null.
    SharedScriptTree scripts = empty_tree();
    std::optional<ScriptKey> selected;
    Pane pane;
    std::vector<MaybePhysicalKey> recorded_keys;
    // True once the recorder reported a chord for the script in the form; until
    // then a save keeps the hotkey's stored key and modifier texts as they are.
    bool keys_recorded = false;
    ScriptContent content;
    // What the files hold beyond the tree (see scripts.h).
    KeptDefinitions kept;
    // A main window is left to open the editor again from, which is how a file
    // changed on disk is picked up.
    bool reopenable = true;

private:
    explicit ScriptEditorWindow(tavrin_core::SharedString server) : server_name(std::move(server)) {}

    void open_new(Script script);
    // A form now shows another script or a new one.
    std::uint64_t next_form() { return ++last_form_; }
    void replace_content(std::string text);
    void show_errors(std::vector<std::string> errors);
    std::optional<std::string> check_name(const Pane::Editor& form) const;
    Update save_script();
    Update delete_script();
    // Writes the request on the tree thread, or after the write under way.
    Update write(WriteRequest request);
    Update scripts_saved(Message::ScriptsSaved saved);
    // The form a write was pressed on, while it is shown.
    Pane::Editor* form_of(const WriteRequest& request);
    // Tells why a write was not made: on its own form when that is shown (the
    // error pane for a delete), else naming its definition on the form shown, so
    // that what was typed there stays. The event for the application goes to `events`.
    void refuse(const WriteRequest& request, const std::string& on_its_form, const std::string& message,
                std::vector<Event>& events);

    std::uint64_t last_form_ = 0;
    // A write is under way; writes pressed meanwhile wait here, in order.
    bool writing_ = false;
    std::deque<WriteRequest> waiting_;
};

}  // namespace tavrin_ui::windows::script_editor_window
