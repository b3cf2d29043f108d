#include "ui/src/windows/script_editor_window/scripts.h"

#include <fmt/format.h>

namespace tavrin_ui::windows::script_editor_window {

namespace {

// Per definition type: its tree node, its words and its file operations.
template <class Def>
struct Kind;

template <>
struct Kind<AliasDefinition> {
    using Node = Script::Alias;
    static constexpr std::string_view singular = "Alias";
    static constexpr std::string_view plural = "aliases";
    static constexpr auto load = tavrin_core::models::aliases::load_aliases;
    static constexpr auto save = tavrin_core::models::aliases::save_aliases;
};

template <>
struct Kind<HotkeyDefinition> {
    using Node = Script::Hotkey;
    static constexpr std::string_view singular = "Hotkey";
    static constexpr std::string_view plural = "hotkeys";
    static constexpr auto load = tavrin_core::models::hotkeys::load_hotkeys;
    static constexpr auto save = tavrin_core::models::hotkeys::save_hotkeys;
};

template <>
struct Kind<TriggerDefinition> {
    using Node = Script::Trigger;
    static constexpr std::string_view singular = "Trigger";
    static constexpr std::string_view plural = "triggers";
    static constexpr auto load = tavrin_core::models::triggers::load_triggers;
    static constexpr auto save = tavrin_core::models::triggers::save_triggers;
};

template <class Def>
const Def* definition_of(const Script& script) {
    const auto* node = std::get_if<typename Kind<Def>::Node>(&script.value);
    return node ? &node->definition : nullptr;
}

template <class Def>
void load_kind(const std::string& server_name, DefinitionMap<Def>& into, LoadedScripts& loaded) {
    auto definitions = Kind<Def>::load(server_name);
    if (!definitions) {
        loaded.errors.push_back(definitions.error().message());
        loaded.kept.of<Def>().unreadable = true;
        return;
    }
    into = std::move(*definitions);
}

// Puts a loaded definition into the tree, or keeps it aside with a load error.
void place(LoadedScripts& loaded, std::string name, Script script) {
    auto keep_aside = [&] {
        std::visit(
            [&]<class Node>(Node& node) {
                if constexpr (!std::is_same_v<Node, Script::Folder>) {
                    using Def = decltype(node.definition);
                    loaded.kept.of<Def>().unplaced.insert_or_assign(name, std::move(node.definition));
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
        loaded.errors.push_back(fmt::format("{} '{}' is not shown: its folder already holds an entry of that name. It is kept in its file.",
                                            script.kind_name(), name));
        keep_aside();
        return;
    }
    (*folder)->emplace(std::move(name), std::move(script));
}

template <class Def>
std::optional<std::string> save_kind(const std::string& server_name, const ScriptMap& scripts, const KeptFile<Def>& kept) {
    DefinitionMap<Def> definitions;
    extract_scripts_recursive(scripts, definitions);
    if (kept.unreadable) {
        if (definitions.empty()) return std::nullopt;
        return fmt::format("Failed to save {0}: {0}.json could not be read when the editor opened, so it is left as it is",
                           Kind<Def>::plural);
    }
    for (const auto& [name, definition] : kept.unplaced) definitions.try_emplace(name, definition);
    if (auto saved = Kind<Def>::save(server_name, definitions); !saved)
        return fmt::format("Failed to save {}: {}", Kind<Def>::plural, saved.error().message());
    return std::nullopt;
}

}  // namespace

std::optional<std::string> Script::folder_name() const {
    return std::visit(
        []<class Node>(const Node& node) -> std::optional<std::string> {
            if constexpr (std::is_same_v<Node, Folder>) return std::nullopt;
            else return node.definition.package;
        },
        value);
}

std::string_view Script::kind_name() const {
    return std::visit(
        []<class Node>(const Node& node) -> std::string_view {
            if constexpr (std::is_same_v<Node, Folder>) return "Folder";
            else return Kind<decltype(node.definition)>::singular;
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
        if (!folder) return std::unexpected(fmt::format("Failed to load a script which belongs in '{}', which is not a folder", walked));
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

template <class Def>
void extract_scripts_recursive(const ScriptMap& map, DefinitionMap<Def>& out) {
    for (const auto& [name, script] : map) {
        if (const auto* folder = std::get_if<Script::Folder>(&script.value)) extract_scripts_recursive(folder->children, out);
        else if (const Def* definition = definition_of<Def>(script)) out.insert_or_assign(name, *definition);
    }
}

template void extract_scripts_recursive(const ScriptMap&, DefinitionMap<AliasDefinition>&);
template void extract_scripts_recursive(const ScriptMap&, DefinitionMap<HotkeyDefinition>&);
template void extract_scripts_recursive(const ScriptMap&, DefinitionMap<TriggerDefinition>&);

std::vector<std::pair<std::string, Script>> load_scripts(DefinitionMap<AliasDefinition> aliases,
                                                         DefinitionMap<HotkeyDefinition> hotkeys,
                                                         DefinitionMap<TriggerDefinition> triggers) {
    std::vector<std::pair<std::string, Script>> scripts;
    scripts.reserve(aliases.size() + hotkeys.size() + triggers.size());
    auto add = [&]<class Def>(DefinitionMap<Def>& definitions) {
        for (auto& [name, definition] : definitions)
            scripts.emplace_back(name, Script{typename Kind<Def>::Node{std::move(definition)}});
    };
    add(aliases);
    add(hotkeys);
    add(triggers);
    return scripts;
}

LoadedScripts load_script_tree(const std::string& server_name) {
    LoadedScripts loaded;
    DefinitionMap<AliasDefinition> aliases;
    DefinitionMap<HotkeyDefinition> hotkeys;
    DefinitionMap<TriggerDefinition> triggers;
    load_kind(server_name, aliases, loaded);
    load_kind(server_name, hotkeys, loaded);
    load_kind(server_name, triggers, loaded);
    for (auto& [name, script] : load_scripts(std::move(aliases), std::move(hotkeys), std::move(triggers)))
        place(loaded, std::move(name), std::move(script));
    return loaded;
}

std::expected<void, std::string> serialize_scripts(const std::string& server_name, const ScriptMap& scripts,
                                                   const KeptDefinitions& kept) {
    std::optional<std::string> refused;
    auto write = [&]<class Def>(const KeptFile<Def>& kept_file) -> std::optional<std::string> {
        auto error = save_kind(server_name, scripts, kept_file);
        if (error && kept_file.unreadable) {
            if (!refused) refused = std::move(error);
            return std::nullopt;
        }
        return error;
    };
    if (auto error = write(kept.aliases)) return std::unexpected(std::move(*error));
    if (auto error = write(kept.hotkeys)) return std::unexpected(std::move(*error));
    if (auto error = write(kept.triggers)) return std::unexpected(std::move(*error));
    if (refused) return std::unexpected(std::move(*refused));
    return {};
}

}  // namespace tavrin_ui::windows::script_editor_window
