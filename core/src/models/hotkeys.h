#pragma once
// Hotkey definitions: a key with modifiers and what it runs.

#include <optional>
#include <string>
#include <vector>

#include "core/src/models/script_lang.h"

namespace tavrin_core::models::hotkeys {

struct HotkeyDefinition {
    std::string key;
    std::vector<std::string> modifiers;
    std::optional<std::string> script;
    std::optional<std::string> package;
    ScriptLang language = ScriptLang::Plaintext;
    bool enabled = true;

    bool operator==(const HotkeyDefinition&) const = default;
};

}  // namespace tavrin_core::models::hotkeys
