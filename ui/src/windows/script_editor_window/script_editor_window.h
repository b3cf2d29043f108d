#pragma once
// The automation editor window of one server: state, messages and update.
//
// Plain state on the UI thread. The window reads the server's automation files
// on a worker when it is created, and writes them on a worker at every save and
// delete: the update hands the tree and the change to a worker, which makes and
// writes the changed tree and brings back the tree the files now hold
// (`ScriptsSaved`); while it has the tree, `scripts` is empty, and a save, delete
// or load that arrives waits for it. The update that takes up a successful write
// hands the server's name back to the application, which has that server's
// sessions reload.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/shared_string.h"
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

struct Message {
    struct AddAlias {};
    struct AddTrigger {};
    struct AddHotkey {};
    struct ScriptsLoaded {
        ScriptMap scripts;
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
    // A save's or delete's worker is done.
    struct ScriptsSaved {
        tavrin_core::SharedString server;
        // The tree that was to be written, and the kept definitions with their
        // fingerprints following the files written.
        ScriptMap scripts;
        KeptDefinitions kept;
        std::optional<SaveFailure> failure;
        // The failure is the change's own (its folder): nothing was written.
        bool refused = false;
        // After a failure that left files changed: what the files hold now.
        std::optional<LoadedScripts> reloaded;
        // A delete, or a save of the form named `name` (stored as `stored_name` before).
        bool deleted = false;
        std::string name;
        std::optional<std::string> stored_name;
    };

    std::variant<AddAlias, AddTrigger, AddHotkey, ScriptsLoaded, ShowErrorPane, ScriptSelected, SetScriptName,
                 SetScriptLanguage, DiscardScriptChanges, DeleteScript, SaveScript, SetAliasPattern, MarkHotkeyState,
                 AddTriggerPattern, RemoveTriggerPattern, SetTriggerPatternAt, AddTriggerAntiPattern,
                 RemoveTriggerAntiPattern, SetTriggerAntiPatternAt, AddTriggerRawPattern, RemoveTriggerRawPattern,
                 SetTriggerRawPatternAt, ScriptEditorAction, ScriptsSaved>
        value;
};

class ScriptEditorWindow {
public:
    struct Update {
        // The server whose automation files were just written, so its sessions reload.
        std::optional<tavrin_core::SharedString> saved_server;
        gui::Task<Message> task;
    };

    // The state, and the task that delivers the server's scripts (read here) to it.
    static std::pair<ScriptEditorWindow, gui::Task<Message>> create(tavrin_core::SharedString server_name);

    Update update(Message message);

    // The chord of a stored hotkey as the recorder shows it: its known modifier
    // strings as named keys, then its key.
    static std::vector<MaybePhysicalKey> hotkey_definition_to_maybe_physical_keys(const HotkeyDefinition& definition);

    tavrin_core::SharedString server_name;
    ScriptMap scripts;
    // Moves on whenever `scripts` may have changed, so the view rebuilds its rows
    // only then rather than comparing the whole tree on every sync.
    std::uint64_t scripts_revision = 0;
    std::optional<ScriptKey> selected;
    Pane pane;
    std::vector<MaybePhysicalKey> recorded_keys;
    // True once the recorder reported a chord for the script in the form; until
    // then a save keeps the hotkey's stored key and modifier texts as they are.
    bool keys_recorded = false;
    ScriptContent content;
    // What the files hold beyond the tree (see scripts.h).
    KeptDefinitions kept;

private:
    explicit ScriptEditorWindow(tavrin_core::SharedString server) : server_name(std::move(server)) {}

    void open_new(Script script);
    void replace_content(std::string text);
    void show_errors(std::vector<std::string> errors);
    bool name_in_use(const std::string& name) const;
    std::optional<std::string> check_name(const Pane::Editor& form) const;
    Update save_script();
    Update delete_script();
    // A save's or delete's change of the tree; the error text when it cannot be made.
    using TreeChange = std::move_only_function<std::optional<std::string>(ScriptMap&)>;
    // Hands the tree to a worker that changes a copy and writes it; `done` is
    // completed with the outcome and brings the tree back.
    gui::Task<Message> write_on_worker(TreeChange change, Message::ScriptsSaved done);
    Update scripts_saved(Message::ScriptsSaved saved);
    // The form still shows the script a finished save or delete was for.
    Pane::Editor* form_of(const Message::ScriptsSaved& saved);

    // A write is under way; saves and deletes asked for meanwhile wait here.
    bool writing_ = false;
    std::deque<Message> waiting_;
};

}  // namespace tavrin_ui::windows::script_editor_window
