#pragma once
// A compact printed form of a script tree for test expectations:
// "combat{melee{t:Trigger} x:Alias} r:Trigger".

#include <string>

#include "ui/src/windows/script_editor_window/scripts.h"

namespace tavrin_ui::windows::script_editor_window {

inline std::string tree_text(const ScriptMap& map) {
    std::string out;
    for (const auto& [name, script] : map) {
        if (!out.empty()) out += ' ';
        out += name;
        if (const auto* folder = std::get_if<Script::Folder>(&script.value)) out += '{' + tree_text(folder->children) + '}';
        else out += ':' + std::string(script.kind_name());
    }
    return out;
}

}  // namespace tavrin_ui::windows::script_editor_window
