#pragma once
// Hotkey definitions: a key with modifiers and what it runs.

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/src/error.h"
#include "core/src/models/script_lang.h"

namespace tavrin_core::models::definitions_file {
template <typename Def>
struct Format;
}  // namespace tavrin_core::models::definitions_file

namespace tavrin_core::models::hotkeys {

// The modifiers a hotkey may name; any other text in its list is ignored.
inline constexpr std::array<std::string_view, 4> kModifierNames = {"ALT", "CTRL", "SHIFT", "SUPER"};

struct HotkeyDefinition {
    std::string key;
    std::vector<std::string> modifiers;
    std::optional<std::string> script;
    std::optional<std::string> package;
    ScriptLang language = ScriptLang::Plaintext;
    bool enabled = true;

    bool operator==(const HotkeyDefinition&) const = default;
};

// How hotkeys.json is read and written: read by `definitions_file::read_kind`
// (a session) or `read_file` (the editor), written by `definitions_save.h`.
const definitions_file::Format<HotkeyDefinition>& hotkeys_format();

}  // namespace tavrin_core::models::hotkeys
