#pragma once
// Alias definitions: a pattern matched against typed commands and what it runs.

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

namespace tavrin_core::models::aliases {

struct AliasDefinition {
    std::string pattern;
    std::optional<std::string> script;
    std::optional<std::string> package;
    bool enabled = true;
    ScriptLang language = ScriptLang::Plaintext;

    bool operator==(const AliasDefinition&) const = default;
};

// How aliases.json is read and written: read by `definitions_file::read_kind`
// (a session) or `read_file` (the editor), written by `definitions_save.h`.
const definitions_file::Format<AliasDefinition>& aliases_format();

}  // namespace tavrin_core::models::aliases
