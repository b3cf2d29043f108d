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

// The server's aliases/aliases.json: a map from name to definition. A missing
// file (or folder) reads as an empty map. A name given twice keeps the later
// definition; `duplicates`, when given, gets a message naming each such name.
Result<std::unordered_map<std::string, AliasDefinition>> load_aliases(const std::string& server,
                                                                      std::vector<std::string>* duplicates = nullptr);

// Writes every definition to aliases/aliases.json, replacing the file whole
// through a temporary file. The aliases folder must exist; it is not created.
Result<void> save_aliases(const std::string& server,
                          const std::unordered_map<std::string, AliasDefinition>& definitions);

// How aliases.json is read and written, for code that edits the file whole.
const definitions_file::Format<AliasDefinition>& aliases_format();

}  // namespace tavrin_core::models::aliases
