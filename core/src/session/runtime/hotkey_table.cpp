/*
 * Gives each hotkey an id and finds the action for a pressed id. `add` fills two maps, by id and
 * by keys, and `start_run` empties both after moving the old ids' keys aside, so that `resolve`
 * can lead an old id through its keys to the new run's hotkey.
 */
#include "core/src/session/runtime/hotkey_table.h"

#include <algorithm>
#include <utility>

namespace tavrin_core::session::runtime {

HotkeyTable::Keys HotkeyTable::keys_of(const models::hotkeys::HotkeyDefinition& definition) {
    // Walks the known names, not the definition's list, so the order or repeats of its modifiers
    // make no difference.
    Keys keys{definition.key, {}};
    for (std::string_view name : models::hotkeys::kModifierNames)
        if (std::find(definition.modifiers.begin(), definition.modifiers.end(), name) != definition.modifiers.end())
            keys.modifiers.emplace_back(name);
    return keys;
}

HotkeyId HotkeyTable::add(const models::hotkeys::HotkeyDefinition& definition, script_action::ScriptAction action) {
    HotkeyId id{next_id_++};
    Keys keys = keys_of(definition);
    // Copies `keys`, which the next line moves from; a later hotkey on the same keys leaves the
    // first bound.
    current_by_keys_.try_emplace(keys, id);
    current_.emplace(id, Entry{std::move(action), std::move(keys)});
    return id;
}

HotkeyTable::Resolved HotkeyTable::resolve(HotkeyId id) const {
    if (auto own = current_.find(id); own != current_.end()) return {&own->second.action, true};
    if (auto old = retired_.find(id); old != retired_.end()) {
        auto bound = current_by_keys_.find(old->second);
        if (bound == current_by_keys_.end()) return {nullptr, true};
        return {&current_.at(bound->second).action, true};
    }
    // An id of a run further back: its keys are no longer known.
    return {nullptr, id.value < run_first_id_};
}

void HotkeyTable::start_run() {
    if (!current_.empty()) {
        retired_.clear();
        for (auto& [id, entry] : current_) retired_.emplace(id, std::move(entry.keys));
    }
    current_.clear();
    current_by_keys_.clear();
    run_first_id_ = next_id_;
}

}  // namespace tavrin_core::session::runtime
