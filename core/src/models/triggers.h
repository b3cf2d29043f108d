#pragma once
// Trigger definitions: patterns matched against server lines and what they run.

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/src/error.h"
#include "core/src/models/script_lang.h"

namespace tavrin_core::models::definitions_file {
template <typename Def>
struct Format;
}  // namespace tavrin_core::models::definitions_file

namespace tavrin_core::models::triggers {

struct TriggerDefinition {
    std::optional<std::vector<std::string>> patterns;
    std::optional<std::vector<std::string>> raw_patterns;
    std::optional<std::vector<std::string>> anti_patterns;
    std::optional<std::string> script;
    std::optional<std::string> package;
    ScriptLang language = ScriptLang::Plaintext;
    bool enabled = true;
    bool prompt = false;

    bool operator==(const TriggerDefinition&) const = default;
};

// The server's triggers/triggers.json: a map from name to definition. A missing
// file (or folder) reads as an empty map. A name given twice keeps the later
// definition; `duplicates`, when given, gets a message naming each such name.
Result<std::unordered_map<std::string, TriggerDefinition>> load_triggers(
    const std::string& server, std::vector<std::string>* duplicates = nullptr);

// Writes every definition to triggers/triggers.json, replacing the file whole
// through a temporary file. The triggers folder must exist; it is not created.
Result<void> save_triggers(const std::string& server,
                           const std::unordered_map<std::string, TriggerDefinition>& definitions);

// How triggers.json is read and written, for code that edits the file whole.
const definitions_file::Format<TriggerDefinition>& triggers_format();

}  // namespace tavrin_core::models::triggers
