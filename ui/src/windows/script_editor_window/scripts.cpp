#include "ui/src/windows/script_editor_window/scripts.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#ifndef TAVRIN_SYSTEM_MALLOC
#include <mimalloc.h>
#endif

namespace tavrin_ui::windows::script_editor_window {

namespace {

namespace definitions_file = tavrin_core::models::definitions_file;
using tavrin_core::models::definitions_save::PlannedFile;

// Per definition type: its tree node, its words and its file operations.
template <class Def>
struct Kind;

template <>
struct Kind<AliasDefinition> {
    using Node = Script::Alias;
    static constexpr std::string_view singular = "Alias";
    static constexpr std::string_view plural = "aliases";
    static constexpr auto format = tavrin_core::models::aliases::aliases_format;
};

template <>
struct Kind<HotkeyDefinition> {
    using Node = Script::Hotkey;
    static constexpr std::string_view singular = "Hotkey";
    static constexpr std::string_view plural = "hotkeys";
    static constexpr auto format = tavrin_core::models::hotkeys::hotkeys_format;
};

template <>
struct Kind<TriggerDefinition> {
    using Node = Script::Trigger;
    static constexpr std::string_view singular = "Trigger";
    static constexpr std::string_view plural = "triggers";
    static constexpr auto format = tavrin_core::models::triggers::triggers_format;
};

template <class Def>
void load_kind(const std::string& server_name, DefinitionMap<Origin<Def>>& into, LoadedScripts& loaded) {
    auto contents = definitions_file::read_contents(Kind<Def>::format(), server_name);
    if (!contents) {
        // Which file, on the first line; why, below it.
        loaded.errors.push_back(contents.error().with_causes_below());
        loaded.kept.of<Def>().unreadable = true;
        return;
    }
    into = std::move(contents->definitions);
    KeptFile<Def>& kept = loaded.kept.of<Def>();
    kept.fingerprint = contents->fingerprint;
    for (const definitions_file::DuplicateName& duplicate : contents->duplicates) {
        loaded.errors.push_back(definitions_file::duplicate_message(Kind<Def>::format().kind, server_name, duplicate));
        kept.duplicate_names.push_back(duplicate.name);
    }
}

// Puts a loaded definition into the tree, or keeps it aside with a load error.
void place(LoadedScripts& loaded, std::string name, Script script) {
    auto keep_aside = [&] {
        std::visit(
            [&]<class Node>(Node& node) {
                if constexpr (!std::is_same_v<Node, Script::Folder>) {
                    using Def = decltype(node.definition);
                    loaded.kept.of<Def>().unplaced.insert_or_assign(name, std::move(node.origin));
                }
            },
            script.value);
    };
    auto folder = upsert_script_folder(loaded.scripts, script.folder_name());
    if (!folder) {
        loaded.errors.push_back(std::move(folder.error()));
        keep_aside();
        return;
    }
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
void collect_nodes(const ScriptMap& map, std::map<std::string, const typename Kind<Def>::Node*>& out) {
    for (const auto& [name, script] : map) {
        if (const auto* folder = std::get_if<Script::Folder>(&script.value))
            collect_nodes<Def>(folder->children, out);
        else if (const auto* node = std::get_if<typename Kind<Def>::Node>(&script.value))
            out.insert_or_assign(name, node);
    }
}

// The kind's new file, or no value when the kind is left as it is.
template <class Def>
std::expected<std::optional<PlannedFile>, std::string> plan_kind(const std::string& server_name,
                                                                 const ScriptMap& scripts, KeptFile<Def>& kept) {
    const auto& format = Kind<Def>::format();
    std::map<std::string, const typename Kind<Def>::Node*> nodes;
    collect_nodes<Def>(scripts, nodes);
    if (kept.unreadable) {
        if (nodes.empty()) return std::nullopt;
        return std::unexpected(
            fmt::format("Failed to save {0}: {0}.json could not be read when the editor opened, so it is left as it is",
                        Kind<Def>::plural));
    }
    if (!kept.duplicate_names.empty()) {
        return std::unexpected(
            fmt::format("Failed to save {}: {} gives the name '{}' more than once and a save would keep only one "
                        "definition of it, so it is left as it is",
                        Kind<Def>::plural, format.kind.file_name(), kept.duplicate_names.front()));
    }
    std::map<std::string, nlohmann::ordered_json> objects;
    for (const auto& [name, node] : nodes)
        objects.emplace(name, definitions_file::written_object(format, node->definition, node->origin));
    for (const auto& [name, origin] : kept.unplaced)
        if (origin.as_read && !objects.contains(name)) objects.emplace(name, origin.as_read->object);
    // The names are unique and in order already: appended, not looked up (a
    // lookup in an ordered object is a scan, so each one would cost a pass).
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    auto& members = doc.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(objects.size());
    for (auto& [name, object] : objects) members.emplace_back(name, std::move(object));
    auto prepared = definitions_file::prepare(format.kind, server_name, doc);
    if (!prepared)
        return std::unexpected(fmt::format("Failed to save {}: {}", Kind<Def>::plural, prepared.error().one_line()));
    return PlannedFile{format.kind, std::move(*prepared), &kept.fingerprint};
}

// Adds the entries of `map` (the entries of `parent`) to `rows`, each under the
// number `number_of` gives it.
template <class NumberOf>
void add_rows(TreeRows& rows, const ScriptMap& map, int parent, int depth, NumberOf& number_of) {
    int row = 0;
    for (const auto& [name, script] : map) {
        const int number = number_of(parent, name, script);
        const auto at = static_cast<std::size_t>(number);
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

std::uint64_t next_serial() {
    static std::atomic<std::uint64_t> serial{0};
    return ++serial;
}

// The thread that makes and frees every version of the tree (see `on_tree_thread`).
// A large version also takes long enough to free that the UI thread, where the
// last owner often lets go, would stall.
class TreeThread {
public:
    TreeThread() : thread_([this] { run(); }) {}
    ~TreeThread() {
        {
            std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    void free(const ScriptTree* tree) {
        post([tree] { delete tree; });
    }
    void run_and_wait(const std::function<void()>& work) {
        std::promise<void> done;
        post([&] {
            try {
                work();
                done.set_value();
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        });
        done.get_future().get();
    }

private:
    void post(std::function<void()> job) {
        {
            std::lock_guard lock(mutex_);
            jobs_.push_back(std::move(job));
        }
        wake_.notify_one();
    }
    void run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return stopping_ || !jobs_.empty(); });
            if (jobs_.empty()) return;
            std::vector<std::function<void()>> jobs = std::exchange(jobs_, {});
            lock.unlock();
            for (auto& job : jobs) job();
            jobs.clear();
#ifndef TAVRIN_SYSTEM_MALLOC
            mi_collect(false);
#endif
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::function<void()>> jobs_;
    bool stopping_ = false;
    std::thread thread_;
};

TreeThread& tree_thread() {
    static TreeThread thread;
    return thread;
}

SharedScriptTree share(ScriptTree tree) {
    tree.serial = next_serial();
    std::sort(tree.rows.folders.begin(), tree.rows.folders.end());
    return SharedScriptTree(new ScriptTree(std::move(tree)), [](const ScriptTree* done) { tree_thread().free(done); });
}

}  // namespace

void run_on_tree_thread(const std::function<void()>& work) {
    tree_thread().run_and_wait(work);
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

bool KeptDefinitions::holds_name(std::string_view name) const {
    std::string key(name);
    return aliases.unplaced.contains(key) || hotkeys.unplaced.contains(key) || triggers.unplaced.contains(key);
}

std::expected<ScriptMap*, std::string> upsert_script_folder(ScriptMap& root, const std::optional<std::string>& path) {
    ScriptMap* current = &root;
    if (!path) return current;
    std::string walked;
    std::string_view rest = *path;
    for (bool first = true;; first = false) {
        std::size_t slash = rest.find('/');
        std::string component(rest.substr(0, slash));
        if (!first) walked += '/';
        walked += component;
        auto [entry, inserted] = current->try_emplace(component, Script{Script::Folder{}});
        auto* folder = std::get_if<Script::Folder>(&entry->second.value);
        if (!folder)
            return std::unexpected(
                fmt::format("Failed to load a script which belongs in '{}', which is not a folder", walked));
        current = &folder->children;
        if (slash == std::string_view::npos) return current;
        rest.remove_prefix(slash + 1);
    }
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
    ScriptMap* current = &root;
    if (path) {
        std::string_view rest = *path;
        while (true) {
            std::size_t slash = rest.find('/');
            auto entry = current->find(std::string(rest.substr(0, slash)));
            if (entry == current->end()) return false;
            auto* folder = std::get_if<Script::Folder>(&entry->second.value);
            if (!folder) return false;
            current = &folder->children;
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    auto entry = current->find(name);
    if (entry == current->end() || entry->second.is_folder()) return false;
    current->erase(entry);
    return true;
}

bool name_spans_lines(std::string_view name) {
    return std::any_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; }) ||
           name.find("\u2028") != std::string_view::npos || name.find("\u2029") != std::string_view::npos;
}

int TreeRows::find_entry(const std::vector<int>& entries, std::string_view name) const {
    auto it = std::lower_bound(entries.begin(), entries.end(), name, [&](int entry, std::string_view n) {
        return *nodes[static_cast<std::size_t>(entry)].name < n;
    });
    return it != entries.end() && *nodes[static_cast<std::size_t>(*it)].name == name ? *it : -1;
}

int TreeRows::find(const std::optional<std::string>& path, std::string_view name) const {
    const std::vector<int>* entries = &roots;
    if (path) {
        std::string_view rest = *path;
        for (;;) {
            const std::size_t slash = rest.find('/');
            const int folder = find_entry(*entries, rest.substr(0, slash));
            if (folder < 0 || !nodes[static_cast<std::size_t>(folder)].script->is_folder()) return -1;
            entries = &nodes[static_cast<std::size_t>(folder)].children;
            if (slash == std::string_view::npos) break;
            rest.remove_prefix(slash + 1);
        }
    }
    return find_entry(*entries, name);
}

SharedScriptTree make_tree(ScriptMap scripts) {
    ScriptTree tree{std::move(scripts), {}, 0, std::nullopt};
    int next = 0;
    auto number_of = [&](int, const std::string&, const Script&) { return next++; };
    add_rows(tree.rows, tree.scripts, -1, 0, number_of);
    return share(std::move(tree));
}

SharedScriptTree derive_tree(const ScriptTree& from, ScriptMap scripts,
                             const std::optional<std::pair<std::optional<std::string>, std::string>>& touched) {
    const TreeRows& before = from.rows;
    const int known = static_cast<int>(before.nodes.size());
    ScriptTree tree{std::move(scripts), {}, 0, ScriptTree::Change{from.serial, {}, {}, {}}};
    int next = known;
    // An entry of the same folder and the same sort (folder or script) as one of
    // the earlier version keeps its number; numbers are never given twice.
    auto number_of = [&](int parent, const std::string& name, const Script& script) {
        if (parent < known && (parent < 0 || before.nodes[static_cast<std::size_t>(parent)].name)) {
            const int earlier = before.find_entry(before.entries_of(parent), name);
            if (earlier >= 0 &&
                before.nodes[static_cast<std::size_t>(earlier)].script->is_folder() == script.is_folder())
                return earlier;
        }
        return next++;
    };
    add_rows(tree.rows, tree.scripts, -1, 0, number_of);
    if (tree.rows.nodes.size() < before.nodes.size()) tree.rows.nodes.resize(before.nodes.size());
    ScriptTree::Change& change = *tree.change;
    for (int number = 0; number < known; ++number) {
        const auto at = static_cast<std::size_t>(number);
        if (before.nodes[at].name && !tree.rows.nodes[at].name) change.removed.push_back(number);
    }
    for (int number = known; number < next; ++number) change.inserted.push_back(number);
    if (touched) {
        const int number = tree.rows.find(touched->first, touched->second);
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
    for (auto& [name, script] : load_scripts(std::move(aliases), std::move(hotkeys), std::move(triggers)))
        place(loaded, std::move(name), std::move(script));
    return loaded;
}

std::expected<void, SaveFailure> serialize_scripts(const std::string& server_name, const ScriptMap& scripts,
                                                   KeptDefinitions& kept) {
    std::vector<PlannedFile> planned;
    std::optional<std::string> failure;
    auto plan = [&]<class Def>(KeptFile<Def>& kept_file) {
        if (failure) return;
        auto file = plan_kind(server_name, scripts, kept_file);
        if (!file)
            failure = std::move(file.error());
        else if (*file)
            planned.push_back(std::move(**file));
    };
    plan(kept.aliases);
    plan(kept.hotkeys);
    plan(kept.triggers);
    if (failure) return std::unexpected(SaveFailure{std::move(*failure)});

    return tavrin_core::models::definitions_save::save_all_or_none(server_name, planned);
}

}  // namespace tavrin_ui::windows::script_editor_window
