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

// How triggers.json is read and written: read by `definitions_file::read_kind`
// (a session) or `read_file` (the editor), written by `definitions_save.h`.
const definitions_file::Format<TriggerDefinition>& triggers_format();

}  // namespace tavrin_core::models::triggers
