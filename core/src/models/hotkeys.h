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

// The server's hotkeys/hotkeys.json: a map from name to definition. A missing
// file (or folder) reads as an empty map. A name given twice keeps the later
// definition; `duplicates`, when given, gets a message naming each such name.
Result<std::unordered_map<std::string, HotkeyDefinition>> load_hotkeys(const std::string& server,
                                                                       std::vector<std::string>* duplicates = nullptr);

// Writes every definition to hotkeys/hotkeys.json, replacing the file whole
// through a temporary file. The hotkeys folder must exist; it is not created.
Result<void> save_hotkeys(const std::string& server,
                          const std::unordered_map<std::string, HotkeyDefinition>& definitions);

// How hotkeys.json is read and written, for code that edits the file whole.
const definitions_file::Format<HotkeyDefinition>& hotkeys_format();

}  // namespace tavrin_core::models::hotkeys
