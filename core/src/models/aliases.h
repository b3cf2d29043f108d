#pragma once
// Alias definitions: a pattern matched against typed commands and what it runs.

#include <optional>
#include <string>

#include "core/src/models/script_lang.h"

namespace tavrin_core::models::aliases {

struct AliasDefinition {
    std::string pattern;
    std::optional<std::string> script;
    std::optional<std::string> package;
    bool enabled = true;
    ScriptLang language = ScriptLang::Plaintext;

    bool operator==(const AliasDefinition&) const = default;
};

}  // namespace tavrin_core::models::aliases
