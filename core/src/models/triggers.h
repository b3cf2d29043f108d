#pragma once
// Trigger definitions: patterns matched against server lines and what they run.

#include <optional>
#include <string>
#include <vector>

#include "core/src/models/script_lang.h"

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

}  // namespace tavrin_core::models::triggers
