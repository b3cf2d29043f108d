#include "core/src/models/aliases.h"

#include "core/src/models/definitions_file.h"

namespace tavrin_core::models::aliases {

namespace {

constexpr definitions_file::Kind kKind{"aliases", "Aliases", true};

Result<AliasDefinition> decode_alias(const json::Value& value) {
    auto record = json::Record::open(value, "struct AliasDefinition");
    if (!record) return std::unexpected(std::move(record.error()));
    AliasDefinition alias;
    if (auto ok = json::first_error({record->required("pattern", alias.pattern), record->read("script", alias.script),
                                     record->read("package", alias.package), record->read("enabled", alias.enabled),
                                     record->read("language", alias.language)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    return alias;
}

nlohmann::ordered_json encode_alias(const AliasDefinition& alias) {
    nlohmann::ordered_json out = {{"pattern", alias.pattern}};
    if (alias.script) out["script"] = *alias.script;
    out["package"] = alias.package ? nlohmann::ordered_json(*alias.package) : nlohmann::ordered_json(nullptr);
    out["enabled"] = alias.enabled;
    out["language"] = script_lang_name(alias.language);
    return out;
}

}  // namespace

Result<std::unordered_map<std::string, AliasDefinition>> load_aliases(const std::string& server) {
    return definitions_file::load<AliasDefinition>(kKind, server, decode_alias);
}

Result<void> save_aliases(const std::string& server, const std::unordered_map<std::string, AliasDefinition>& definitions) {
    return definitions_file::save(kKind, server, definitions_file::to_document(definitions, encode_alias));
}

}  // namespace tavrin_core::models::aliases
