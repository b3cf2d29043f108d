#pragma once
// The automation editor's tree of one server's aliases, hotkeys and triggers, and
// the three automation files it is read from and written back to.
//
// Folders exist only as the `package` paths of definitions; a folder node has no
// path of its own and is never written. Loading and saving block on file work, so
// they are run on the tree's own thread (`on_tree_thread`), never on the UI thread.
//
// A save writes each file from the tree and from what the tree could not hold:
// definitions that did not fit the tree are kept aside and written back as they
// were loaded, and a kind whose file failed to load, or gives a name twice, is
// never overwritten. Each definition keeps the object its file held, so a save
// changes only the members of the fields that were edited. A save writes all
// files or none, and none that changed on disk since the editor read or last
// wrote it and before the save's last check (`definitions_save.h`).

#include <cstdint>
#include <expected>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "core/src/models/aliases.h"
#include "core/src/models/definitions_file.h"
#include "core/src/models/definitions_save.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/triggers.h"
#include "platform/gui/src/work_thread.h"

namespace tavrin_ui::windows::script_editor_window {

using tavrin_core::models::ScriptLang;
using tavrin_core::models::aliases::AliasDefinition;
using tavrin_core::models::hotkeys::HotkeyDefinition;
using tavrin_core::models::triggers::TriggerDefinition;
// Where a definition came from in its file (see definitions_file.h).
template <class Def>
using Origin = tavrin_core::models::definitions_file::Origin<Def>;

struct Script;
// A folder's entries (or the root's), visited in ascending byte order of name.
using ScriptMap = std::map<std::string, Script>;

// One node of the tree.
struct Script {
    // A definition: its fields now, and where it came from in its file.
    using Alias = tavrin_core::models::definitions_save::Held<AliasDefinition>;
    using Hotkey = tavrin_core::models::definitions_save::Held<HotkeyDefinition>;
    using Trigger = tavrin_core::models::definitions_save::Held<TriggerDefinition>;
    struct Folder {
        ScriptMap children;
        bool operator==(const Folder&) const = default;
    };
    std::variant<Alias, Hotkey, Trigger, Folder> value;

    bool operator==(const Script&) const = default;

    // The definition's `package`; absent for a folder.
    std::optional<std::string> folder_name() const;
    bool is_folder() const { return std::holds_alternative<Folder>(value); }
    // "Alias", "Hotkey", "Trigger" or "Folder".
    std::string_view kind_name() const;
};

template <class Def>
using DefinitionMap = std::unordered_map<std::string, Def>;

// What a save must respect of one kind's file beyond the tree. Its `unplaced`
// definitions are those whose folder path ran through a script or was deeper
// than `kMaxFolderDepth`, or whose folder already held that name.
template <class Def>
using KeptFile = tavrin_core::models::definitions_save::KeptFile<Def>;

struct KeptDefinitions {
    KeptFile<AliasDefinition> aliases;
    KeptFile<HotkeyDefinition> hotkeys;
    KeptFile<TriggerDefinition> triggers;

    template <class Def>
    KeptFile<Def>& of() {
        if constexpr (std::is_same_v<Def, AliasDefinition>)
            return aliases;
        else if constexpr (std::is_same_v<Def, HotkeyDefinition>)
            return hotkeys;
        else
            return triggers;
    }
    // True when a kept-aside definition of any kind has this name.
    bool holds_name(std::string_view name) const;

    bool operator==(const KeptDefinitions&) const = default;
};

// The deepest folder path the tree holds. The view lays its rows out, and the
// tree is copied, compared and freed, by recursion one level at a time: a
// `package` tens of thousands of folders deep would overflow the stack.
inline constexpr std::size_t kMaxFolderDepth = 1000;

// The number of folders in `path` (absent: 0; empty components count).
std::size_t folder_depth(const std::optional<std::string>& path);

// The map of the folder at `path` ("/"-separated from the root, empty components
// included; absent: the root), created where missing. Fails with "Failed to load a
// script which belongs in '<path so far>', which is not a folder" when the walk
// meets an entry that is not a folder, and creates nothing when the path is
// deeper than `kMaxFolderDepth`.
std::expected<ScriptMap*, std::string> upsert_script_folder(ScriptMap& root, const std::optional<std::string>& path);

// True when an entry of that name (script or folder) lies anywhere in the map.
bool script_exists_recursive(const ScriptMap& map, std::string_view name);

// Removes the script (never a folder) named `name` from the folder at `path`,
// creating nothing. False when that folder holds no such script.
bool remove_script(ScriptMap& root, const std::optional<std::string>& path, const std::string& name);

// Every alias, then every hotkey, then every trigger, as tree nodes.
std::vector<std::pair<std::string, Script>> load_scripts(DefinitionMap<Origin<AliasDefinition>> aliases,
                                                         DefinitionMap<Origin<HotkeyDefinition>> hotkeys,
                                                         DefinitionMap<Origin<TriggerDefinition>> triggers);

struct LoadedScripts {
    ScriptMap scripts;
    // One text per file that failed to load and per definition left out of the tree.
    std::vector<std::string> errors;
    KeptDefinitions kept;
};

// Reads the server's three automation files into a tree. Never fails as a whole.
LoadedScripts load_script_tree(const std::string& server_name);

// A name with a line break (or any control character, or a line or paragraph
// separator) is drawn on more than one line.
bool name_spans_lines(std::string_view name);

// The tree's entries as the view lists them: each folder followed by its
// entries. An entry keeps its number from one version of the tree to the next
// (`derive_tree`), so the view can change only the rows a save changed.
struct TreeRows {
    struct Node {
        // Null for a number no longer in use.
        const std::string* name = nullptr;
        const Script* script = nullptr;
        int parent = -1;  // -1 at the root
        int row = 0;      // among its parent's entries
        int depth = 0;
        // Kept here as well, so the view's pass over every row reads no definition.
        bool folder = false;
        std::vector<int> children;  // in name order
    };
    std::vector<Node> nodes;
    std::vector<int> roots;
    // Every folder by name, sorted.
    std::vector<std::pair<std::string_view, int>> folders;
    // The entries whose names span lines (a control character, or a line or
    // paragraph separator): every other row is one line high.
    std::vector<int> multi_line;
    // How many numbers are in use.
    int shown = 0;

    const std::vector<int>& entries_of(int parent) const {
        return parent < 0 ? roots : nodes[static_cast<std::size_t>(parent)].children;
    }
    // The entry named `name` among `entries`, or -1.
    int find_entry(const std::vector<int>& entries, std::string_view name) const;
    // The entry named `name` in the folder at `path` (absent: the root), or -1.
    int find(const std::optional<std::string>& path, std::string_view name) const;
};

// One version of the tree with its rows. Never changed once made, so the window,
// its view and a write on the tree thread read it at once; a write makes a new
// version. Every version is made and freed on the tree's own thread
// (`on_tree_thread`), never on the UI thread: a version made on a pool worker
// that then sits idle would keep its memory after the editor closed, and a large
// one takes long enough to free that the UI thread, where the last owner often
// lets go, would stall.
struct ScriptTree {
    // How this version differs from the one it was made from, by number.
    struct Change {
        std::uint64_t from = 0;
        std::vector<int> removed;   // numbers of the earlier version
        std::vector<int> inserted;  // numbers of this version
        std::vector<int> changed;   // kept in place, with new content
    };

    ScriptTree(ScriptMap scripts, std::optional<Change> change)
        : scripts(std::move(scripts)), change(std::move(change)) {}
    // The rows point into the map: a copy's would point into the original's.
    ScriptTree(const ScriptTree&) = delete;
    ScriptTree& operator=(const ScriptTree&) = delete;
    // A moved map keeps its entries where they are, so the rows follow it.
    ScriptTree(ScriptTree&&) = default;
    ScriptTree& operator=(ScriptTree&&) = default;

    ScriptMap scripts;
    TreeRows rows;
    // Tells versions apart.
    std::uint64_t serial = 0;
    std::optional<Change> change;
};
using SharedScriptTree = std::shared_ptr<const ScriptTree>;

// The one thread that makes and frees every version of the tree, and reads and
// writes the files for them.
gui::WorkThread& tree_thread();
// Runs `work` on the tree thread, waits for it and returns what it returned.
// Called from the tree thread's own work, it ends the process (it would wait for
// itself).
template <class Work>
std::invoke_result_t<Work&> on_tree_thread(Work work) {
    return tree_thread().run(std::move(work));
}

// The version every window and view starts with, before the files are read:
// empty, made once.
SharedScriptTree empty_tree();
// A version of the tree numbered afresh. Tree thread only.
SharedScriptTree make_tree(ScriptMap scripts);
// A version made from `from`: the entries found in both keep their numbers; the
// entry at `touched` (a folder path and a name), when kept, counts as changed.
// Tree thread only.
SharedScriptTree derive_tree(const ScriptTree& from, ScriptMap scripts,
                             const std::optional<std::pair<std::optional<std::string>, std::string>>& touched);

using tavrin_core::models::definitions_save::SaveFailure;

// Writes aliases.json, hotkeys.json and triggers.json from the tree plus the kept
// definitions, all of them or none (`definitions_save.h`). A kind whose file
// failed to load is skipped, and fails the save when the tree now holds
// definitions of that kind; a kind whose file gives a name twice fails it
// always. On success the fingerprints in `kept` follow the new files.
std::expected<void, SaveFailure> serialize_scripts(const std::string& server_name, const ScriptMap& scripts,
                                                   KeptDefinitions& kept);

}  // namespace tavrin_ui::windows::script_editor_window
