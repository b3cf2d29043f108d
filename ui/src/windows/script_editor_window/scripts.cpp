/*
 * Reads a server's alias, hotkey and trigger definitions into a tree of folders, numbers the
 * entries for the view, and plans and writes the files on a save. Loading places each definition
 * by its package; one that does not fit goes to the kept definitions with an error text, and the
 * save plan receives those beside the tree. make_tree() and derive_tree() share add_rows() and
 * differ in how numbers are handed out: counted from zero, or reused from an earlier version with
 * the differences recorded. Both must run on the tree thread, and the deleter set by share() sends
 * the freeing there too.
 */
#include "ui/src/windows/script_editor_window/scripts.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <map>

#include <fmt/format.h>

namespace tavrin_ui::windows::script_editor_window {

namespace {

namespace definitions_file = tavrin_core::models::definitions_file;
namespace definitions_save = tavrin_core::models::definitions_save;
using definitions_file::Fingerprint;
using definitions_save::PlannedFile;

// Per definition type: its tree node, its word and its file's format.
template <class Def>
struct Kind;

// The specialisations let loading, collecting and planning be written once for all kinds. The
// primary template is only declared, so a definition type without a specialisation fails to
// compile.
template <>
struct Kind<AliasDefinition> {
    using Node = Script::Alias;
    static constexpr std::string_view singular = "Alias";
    static constexpr auto format = tavrin_core::models::aliases::aliases_format;
};

template <>
struct Kind<HotkeyDefinition> {
    using Node = Script::Hotkey;
    static constexpr std::string_view singular = "Hotkey";
    static constexpr auto format = tavrin_core::models::hotkeys::hotkeys_format;
};

template <>
struct Kind<TriggerDefinition> {
    using Node = Script::Trigger;
    static constexpr std::string_view singular = "Trigger";
    static constexpr auto format = tavrin_core::models::triggers::triggers_format;
};

template <class Def>
void load_kind(const std::string& server_name, DefinitionMap<Origin<Def>>& into, LoadedScripts& loaded) {
    KeptFile<Def>& kept = loaded.kept.of<Def>();
    auto contents = definitions_file::read_kind<Origin<Def>>(Kind<Def>::format(), server_name, loaded.errors);
    if (!contents) {
        // Tells a file that could not be read from one that is merely empty, since `into` is empty
        // in both cases. The other kinds still load.
        kept.unreadable = true;
        return;
    }
    into = std::move(contents->definitions);
    kept.fingerprint = contents->fingerprint;
    for (const definitions_file::DuplicateName& duplicate : contents->duplicates)
        kept.duplicate_names.push_back(duplicate.name);
}

// Walks the folder path `path` ("/"-separated, empty components included;
// absent: the root) down from `root`: `step(level, component)` gives the level
// below `level` named `component`, or null where the walk ends. The level
// reached, or null.
template <class Level, class Step>
Level* walk_folders(Level* root, const std::optional<std::string>& path, Step step) {
    // The path "a/b" takes two steps, "a/" takes two (the second with an empty name) and "" takes
    // one; only an absent path takes none. Each component is a view into `path`, not a copy.
    Level* level = root;
    if (!path) return level;
    std::string_view rest = *path;
    for (;;) {
        const std::size_t slash = rest.find('/');
        level = step(*level, rest.substr(0, slash));
        if (!level || slash == std::string_view::npos) return level;
        rest.remove_prefix(slash + 1);
    }
}

// Puts a loaded definition into the tree, or keeps it aside with a load error.
void place(LoadedScripts& loaded, std::string name, Script script) {
    auto keep_aside = [&] {
        std::visit(
            [&]<class Node>(Node& node) {
                // A folder has no definition or origin to keep. For the others only the origin is
                // kept, and `name` is copied because the error texts may still use it.
                if constexpr (!std::is_same_v<Node, Script::Folder>) {
                    using Def = decltype(node.definition);
                    loaded.kept.of<Def>().unplaced.insert_or_assign(name, std::move(node.origin));
                }
            },
            script.value);
    };
    // upsert_script_folder() would refuse this depth as well, but its text could not say which
    // definition is left out.
    if (const std::size_t depth = folder_depth(script.folder_name()); depth > kMaxFolderDepth) {
        loaded.errors.push_back(
            fmt::format("{} '{}' is not shown: its folder is {} levels deep, more than the {} the tree shows. It is "
                        "kept in its file.",
                        script.kind_name(), name, depth, kMaxFolderDepth));
        keep_aside();
        return;
    }
    auto folder = upsert_script_folder(loaded.scripts, script.folder_name());
    if (!folder) {
        loaded.errors.push_back(std::move(folder.error()));
        keep_aside();
        return;
    }
    // Checked first because emplace() would leave the existing entry and drop this one without a
    // word. The name may be taken by a script or by a folder: a root definition "f" is set aside
    // if an earlier one with package "f" already made that folder.
    if ((*folder)->contains(name)) {
        loaded.errors.push_back(
            fmt::format("{} '{}' is not shown: its folder already holds an entry of that name. It is kept in its file.",
                        script.kind_name(), name));
        keep_aside();
        return;
    }
    (*folder)->emplace(std::move(name), std::move(script));
}

// Every definition of the kind Def in the map and below it, depth first in name
// order, under its tree name (a later one replaces an earlier one).
template <class Def>
void collect_held(const ScriptMap& map, std::map<std::string, const typename Kind<Def>::Node*>& out) {
    // The pointers lead into the tree, so `out` is good only while the map is left unchanged.
    for (const auto& [name, script] : map) {
        if (const auto* folder = std::get_if<Script::Folder>(&script.value))
            collect_held<Def>(folder->children, out);
        else if (const auto* node = std::get_if<typename Kind<Def>::Node>(&script.value))
            out.insert_or_assign(name, node);
    }
}

// Adds the entries of `map` (the entries of `parent`) to `rows`, each under the
// number `number_of` gives it.
template <class NumberOf>
void add_rows(TreeRows& rows, const ScriptMap& map, int parent, int depth, NumberOf& number_of) {
    int row = 0;
    for (const auto& [name, script] : map) {
        // The entry is numbered before its children, because they need its number as their parent.
        // With a counter, folder a holding x, followed by b, gives a 0, x 1 and b 2.
        const int number = number_of(parent, name, script);
        const auto at = static_cast<std::size_t>(number);
        // Reused numbers can arrive in any order, so gaps may open; their nodes keep a null name.
        // Resizing can move the nodes, which is why they are reached by position and no reference
        // is held across the recursion.
        if (at >= rows.nodes.size()) rows.nodes.resize(at + 1);
        rows.nodes[at] = TreeRows::Node{&name, &script, parent, row++, depth, script.is_folder(), {}};
        (parent < 0 ? rows.roots : rows.nodes[static_cast<std::size_t>(parent)].children).push_back(number);
        ++rows.shown;
        if (name_spans_lines(name)) rows.multi_line.push_back(number);
        if (const auto* folder = std::get_if<Script::Folder>(&script.value)) {
            rows.folders.emplace_back(name, number);
            add_rows(rows, folder->children, number, depth + 1, number_of);
        }
    }
}

// The first serial is 1, so the default 0 matches no shared version.
std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

// Ends the process when a version of the tree is about to be made off the tree thread.
void check_on_tree_thread(const char* what) {
    if (tree_thread().runs_here()) return;
    std::fprintf(stderr, "%s was called off the automation tree's thread\n", what);
    std::abort();
}

SharedScriptTree share(ScriptTree tree) {
    tree.serial = next_serial();
    // add_rows() appends folders in tree order, while the model's lookup by name is a binary
    // search. Equal names end up ordered by number.
    std::sort(tree.rows.folders.begin(), tree.rows.folders.end());
    // Whoever drops the last reference merely posts the deletion, so letting go never waits for
    // the tree to be freed.
    return SharedScriptTree(new ScriptTree(std::move(tree)),
                            [](const ScriptTree* done) { tree_thread().post([done] { delete done; }); });
}

}  // namespace

gui::WorkThread& tree_thread() {
    static gui::WorkThread thread;
    return thread;
}

// The first call waits for the tree thread, so it must not come from work running on that thread.
SharedScriptTree empty_tree() {
    // Made after the thread, so it is freed (there) before the thread ends.
    static const SharedScriptTree empty = on_tree_thread([] { return make_tree({}); });
    return empty;
}

std::optional<std::string> Script::folder_name() const {
    return std::visit(
        []<class Node>(const Node& node) -> std::optional<std::string> {
            if constexpr (std::is_same_v<Node, Folder>)
                return std::nullopt;
            else
                return node.definition.package;
        },
        value);
}

std::string_view Script::kind_name() const {
    return std::visit(
        []<class Node>(const Node& node) -> std::string_view {
            if constexpr (std::is_same_v<Node, Folder>)
                return "Folder";
            else
                return Kind<decltype(node.definition)>::singular;
        },
        value);
}

// Covers definitions that place() set aside, not names that a file gives twice.
bool KeptDefinitions::holds_name(std::string_view name) const {
    std::string key(name);
    return aliases.unplaced.contains(key) || hotkeys.unplaced.contains(key) || triggers.unplaced.contains(key);
}

// Absent gives 0, "" gives 1 and "a//b" gives 3, the same as the number of steps walk_folders()
// takes.
std::size_t folder_depth(const std::optional<std::string>& path) {
    return path ? static_cast<std::size_t>(std::count(path->begin(), path->end(), '/')) + 1 : 0;
}

std::expected<ScriptMap*, std::string> upsert_script_folder(ScriptMap& root, const std::optional<std::string>& path) {
    if (const std::size_t depth = folder_depth(path); depth > kMaxFolderDepth)
        return std::unexpected(
            fmt::format("The folder is {} levels deep, more than the {} the tree shows", depth, kMaxFolderDepth));
    std::optional<std::string> not_folder;
    // try_emplace() leaves an existing entry alone and makes a folder where there is none. A new
    // folder is empty, so everything below it is new too; the walk can therefore meet a script
    // only before it has created anything, and a failure leaves the tree as it was.
    ScriptMap* folder = walk_folders(&root, path, [&](ScriptMap& level, std::string_view component) -> ScriptMap* {
        auto [entry, inserted] = level.try_emplace(std::string(component), Script{Script::Folder{}});
        if (auto* found = std::get_if<Script::Folder>(&entry->second.value)) return &found->children;
        // The path up to and including this component.
        not_folder.emplace(path->data(), component.data() + component.size());
        return nullptr;
    });
    if (!folder)
        return std::unexpected(
            fmt::format("Failed to load a script which belongs in '{}', which is not a folder", *not_folder));
    return folder;
}

bool script_exists_recursive(const ScriptMap& map, std::string_view name) {
    for (const auto& [entry_name, script] : map) {
        if (entry_name == name) return true;
        if (const auto* folder = std::get_if<Script::Folder>(&script.value);
            folder && script_exists_recursive(folder->children, name))
            return true;
    }
    return false;
}

bool remove_script(ScriptMap& root, const std::optional<std::string>& path, const std::string& name) {
    ScriptMap* folder = walk_folders(&root, path, [](ScriptMap& level, std::string_view component) -> ScriptMap* {
        auto entry = level.find(std::string(component));
        if (entry == level.end()) return nullptr;
        auto* found = std::get_if<Script::Folder>(&entry->second.value);
        return found ? &found->children : nullptr;
    });
    if (!folder) return false;
    auto entry = folder->find(name);
    if (entry == folder->end() || entry->second.is_folder()) return false;
    // The folder stays in the map even when this was its last entry.
    folder->erase(entry);
    return true;
}

// The cast matters where char is signed: bytes of 0x80 and above, found in any non-ASCII UTF-8
// name, would be negative and pass for control characters. The two separators take several bytes
// each, so they are searched for as strings.
bool name_spans_lines(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
           name.find("\u2028") != std::string_view::npos || name.find("\u2029") != std::string_view::npos;
}

// Needs `entries` in byte order of name, which holds because add_rows() appends them in map order.
// lower_bound() gives the first name not below the one sought, so equality is tested separately.
int TreeRows::find_entry(const std::vector<int>& entries, std::string_view name) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), name, [&](int entry, std::string_view n) {
        return *nodes[static_cast<std::size_t>(entry)].name < n;
    });
    return it != entries.end() && *nodes[static_cast<std::size_t>(*it)].name == name ? *it : -1;
}

int TreeRows::find(const std::optional<std::string>& path, std::string_view name) const {
    const std::vector<int>* entries =
        walk_folders(&roots, path, [&](const std::vector<int>& level, std::string_view component) {
            const int folder = find_entry(level, component);
            const Node* node = folder < 0 ? nullptr : &nodes[static_cast<std::size_t>(folder)];
            return node && node->script->is_folder() ? &node->children : nullptr;
        });
    return entries ? find_entry(*entries, name) : -1;
}

// The version carries no change record, so a model that shows it in place of another resets.
SharedScriptTree make_tree(ScriptMap scripts) {
    check_on_tree_thread("make_tree");
    ScriptTree tree(std::move(scripts), std::nullopt);
    int next = 0;
    auto number_of = [&](int, const std::string&, const Script&) { return next++; };
    add_rows(tree.rows, tree.scripts, -1, 0, number_of);
    return share(std::move(tree));
}

// Take a 0, b 1, c 2 and rename b to d: a and c keep 0 and 2, d gets 3, `removed` holds 1 and
// `inserted` holds 3. `from` must outlive the call, as its nodes are read throughout.
SharedScriptTree derive_tree(const ScriptTree& from, ScriptMap scripts,
                             const std::optional<std::pair<std::optional<std::string>, std::string>>& touched) {
    check_on_tree_thread("derive_tree");
    const TreeRows& before = from.rows;
    const int known = static_cast<int>(before.nodes.size());
    ScriptTree tree(std::move(scripts), ScriptTree::Change{from.serial, {}, {}, {}});
    int next = known;
    // An entry of the same folder and the same sort (folder or script) as one of
    // the earlier version keeps its number; numbers are never given twice.
    auto number_of = [&](int parent, const std::string& name, const Script& script) {
        // A parent numbered `known` or higher is new in this version, so the earlier one has no
        // entries for it and its children are new as well.
        if (parent < known && (parent < 0 || before.nodes[static_cast<std::size_t>(parent)].name)) {
            const int earlier = before.find_entry(before.entries_of(parent), name);
            if (earlier >= 0 &&
                before.nodes[static_cast<std::size_t>(earlier)].script->is_folder() == script.is_folder())
                return earlier;
        }
        return next++;
    };
    add_rows(tree.rows, tree.scripts, -1, 0, number_of);
    // Keeps retired numbers at the end from being given out again. If 2 was the highest and its
    // entry went, the vector would have size 2, the next version would start counting at 2, and
    // the loop below would read past the end.
    if (tree.rows.nodes.size() < before.nodes.size()) tree.rows.nodes.resize(before.nodes.size());
    ScriptTree::Change& change = *tree.change;
    for (int number = 0; number < known; ++number) {
        const auto at = static_cast<std::size_t>(number);
        // A number retired in some earlier version has no name on either side and is not reported
        // again.
        if (before.nodes[at].name && !tree.rows.nodes[at].name) change.removed.push_back(number);
    }
    for (int number = known; number < next; ++number) change.inserted.push_back(number);
    if (touched) {
        const int number = tree.rows.find(touched->first, touched->second);
        // An entry numbered `known` or higher is already listed as inserted.
        if (number >= 0 && number < known) change.changed.push_back(number);
    }
    return share(std::move(tree));
}

std::vector<std::pair<std::string, Script>> load_scripts(DefinitionMap<Origin<AliasDefinition>> aliases,
                                                         DefinitionMap<Origin<HotkeyDefinition>> hotkeys,
                                                         DefinitionMap<Origin<TriggerDefinition>> triggers) {
    std::vector<std::pair<std::string, Script>> scripts;
    scripts.reserve(aliases.size() + hotkeys.size() + triggers.size());
    auto add = [&]<class Def>(DefinitionMap<Origin<Def>>& definitions) {
        // Braces evaluate left to right, so the definition is read from the origin before the
        // origin is moved.
        for (auto& [name, origin] : definitions)
            scripts.emplace_back(name, Script{typename Kind<Def>::Node{origin.as_read->definition, std::move(origin)}});
    };
    add(aliases);
    add(hotkeys);
    add(triggers);
    return scripts;
}

LoadedScripts load_script_tree(const std::string& server_name) {
    LoadedScripts loaded;
    DefinitionMap<Origin<AliasDefinition>> aliases;
    DefinitionMap<Origin<HotkeyDefinition>> hotkeys;
    DefinitionMap<Origin<TriggerDefinition>> triggers;
    load_kind<AliasDefinition>(server_name, aliases, loaded);
    load_kind<HotkeyDefinition>(server_name, hotkeys, loaded);
    load_kind<TriggerDefinition>(server_name, triggers, loaded);
    // Aliases come first, then hotkeys, then triggers, so when two kinds want the same name in one
    // folder the earlier kind gets it.
    for (auto& [name, script] : load_scripts(std::move(aliases), std::move(hotkeys), std::move(triggers)))
        place(loaded, std::move(name), std::move(script));
    return loaded;
}

std::expected<void, SaveFailure> serialize_scripts(const std::string& server_name, const ScriptMap& scripts,
                                                   KeptDefinitions& kept) {
    std::vector<PlannedFile> planned;
    // The fingerprint in `kept` of each planned file, to follow the file once written.
    std::vector<Fingerprint*> followed;
    std::optional<std::string> failure;
    auto plan = [&]<class Def>(KeptFile<Def>& kept_file) {
        // After the first failed plan the remaining kinds are skipped, and nothing has been
        // written yet.
        if (failure) return;
        std::map<std::string, const typename Kind<Def>::Node*> held;
        collect_held<Def>(scripts, held);
        auto file = definitions_save::plan_file(Kind<Def>::format(), server_name, held, kept_file);
        if (!file) {
            failure = std::move(file.error());
        } else if (*file) {
            // Both vectors grow together, so index i means the same file in each. A kind whose
            // plan yields no file enters neither, and its fingerprint stays as it was.
            planned.push_back(std::move(**file));
            followed.push_back(&kept_file.fingerprint);
        }
    };
    plan(kept.aliases);
    plan(kept.hotkeys);
    plan(kept.triggers);
    if (failure) return std::unexpected(SaveFailure{std::move(*failure)});

    auto saved = definitions_save::save_all_or_none(server_name, planned);
    if (!saved) return saved;
    // Reached only once the whole save has succeeded; after a failure the old fingerprints remain.
    for (std::size_t i = 0; i < planned.size(); ++i) *followed[i] = planned[i].written();
    return {};
}

}  // namespace tavrin_ui::windows::script_editor_window
