/*
 * Describes the alias file to the shared definition code: how one entry is decoded, encoded and
 * compared. The three functions are bundled in a constant Format, and aliases_format hands out a
 * reference to it.
 */
#include "core/src/models/aliases.h"

#include "core/src/models/definitions_file.h"

namespace tavrin_core::models::aliases {

namespace {

constexpr definitions_file::Kind kKind{"aliases", "Aliases", true};

Result<AliasDefinition> decode_alias(const json::Value& value) {
    auto record = json::Record::open(value, "struct AliasDefinition");
    if (!record) return std::unexpected(std::move(record.error()));
    AliasDefinition alias;
    // All five reads run while the list is built, and only then is the first error picked. A
    // missing pattern is a failure.
    if (auto ok = json::first_error({record->required("pattern", alias.pattern), record->read("script", alias.script),
                                     record->read("package", alias.package), record->read("enabled", alias.enabled),
                                     record->read("language", alias.language)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    return alias;
}

nlohmann::ordered_json encode_alias(const AliasDefinition& alias) {
    nlohmann::ordered_json out = {{"pattern", alias.pattern}};
    // An absent script leaves its key out, while an absent package is written as null.
    if (alias.script) out["script"] = *alias.script;
    out["package"] = alias.package ? nlohmann::ordered_json(*alias.package) : nlohmann::ordered_json(nullptr);
    out["enabled"] = alias.enabled;
    out["language"] = script_lang_name(alias.language);
    return out;
}

// These keys must match the ones encode_alias writes: written_object keeps the old value of a
// member whose change is not reported here.
std::vector<std::string_view> changed_alias_members(const AliasDefinition& before, const AliasDefinition& after) {
    return definitions_file::Changes(before, after)
        .field(&AliasDefinition::pattern, "pattern")
        .field(&AliasDefinition::script, "script")
        .field(&AliasDefinition::package, "package")
        .field(&AliasDefinition::enabled, "enabled")
        .field(&AliasDefinition::language, "language")
        .keys();
}

constexpr definitions_file::Format<AliasDefinition> kFormat{kKind, decode_alias, encode_alias, changed_alias_members};

}  // namespace

const definitions_file::Format<AliasDefinition>& aliases_format() {
    return kFormat;
}

}  // namespace tavrin_core::models::aliases
