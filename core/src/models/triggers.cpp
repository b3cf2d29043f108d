/*
 * Converts triggers between their JSON form and TriggerDefinition, and tells which JSON keys
 * differ between two definitions. Reading goes through TriggerHelper, whose singular and plural
 * keys merge joins into one list; writing splits that list back into one key or the other. kFormat
 * bundles the three functions for the definitions_file code, which gets them through
 * triggers_format. They must agree on key names, so a new field has to be added to decode_trigger,
 * encode_trigger and changed_trigger_members alike.
 */
#include "core/src/models/triggers.h"

#include "core/src/models/definitions_file.h"

namespace tavrin_core::models::triggers {

namespace {

using PatternList = std::optional<std::vector<std::string>>;

constexpr definitions_file::Kind kKind{"triggers", "Triggers", false};

// A trigger as the file holds it: each pattern list may come as a singular key
// with one string and a plural key with a list.
struct TriggerHelper {
    std::optional<std::string> pattern;
    PatternList patterns;
    std::optional<std::string> raw_pattern;
    PatternList raw_patterns;
    std::optional<std::string> anti_pattern;
    PatternList anti_patterns;
};

// The singular string goes in front of the plural list; an empty result is no list.
PatternList merge(std::optional<std::string>& one, PatternList& many) {
    // An empty list and a missing one both become nullopt, so the two compare equal and are
    // written alike. An empty singular string still counts as a pattern, and duplicates stay: "a"
    // with ["a", "b"] gives a, a, b.
    if (!one) return many && !many->empty() ? std::move(many) : std::nullopt;
    std::vector<std::string> list;
    list.reserve(1 + (many ? many->size() : 0));
    list.push_back(std::move(*one));
    if (many) std::move(many->begin(), many->end(), std::back_inserter(list));
    return list;
}

Result<TriggerDefinition> decode_trigger(const json::Value& value) {
    auto record = json::Record::open(value, "struct TriggerHelper");
    if (!record) return std::unexpected(std::move(record.error()));
    TriggerHelper helper;
    TriggerDefinition trigger;
    // The pattern keys go to the helper because two of them feed one field; the rest are read
    // straight into the trigger. The braces run every read, in the order written, before
    // first_error sees the results.
    if (auto ok = json::first_error(
            {record->read("pattern", helper.pattern), record->read("patterns", helper.patterns),
             record->read("raw_pattern", helper.raw_pattern), record->read("raw_patterns", helper.raw_patterns),
             record->read("anti_pattern", helper.anti_pattern), record->read("anti_patterns", helper.anti_patterns),
             record->read("script", trigger.script), record->read("package", trigger.package),
             record->read("language", trigger.language), record->read("enabled", trigger.enabled),
             record->read("prompt", trigger.prompt)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    trigger.patterns = merge(helper.pattern, helper.patterns);
    trigger.raw_patterns = merge(helper.raw_pattern, helper.raw_patterns);
    trigger.anti_patterns = merge(helper.anti_pattern, helper.anti_patterns);
    return trigger;
}

// One element as the singular key, more as the plural key, none not at all.
void encode_patterns(nlohmann::ordered_json& out, const PatternList& list, const char* one, const char* many) {
    if (!list || list->empty()) return;
    // The form read is not kept: "patterns": ["a"] comes back as "pattern": "a", and "pattern":
    // "a" with "patterns": ["b"] as "patterns": ["a", "b"].
    if (list->size() == 1)
        out[one] = list->front();
    else
        out[many] = *list;
}

nlohmann::ordered_json encode_trigger(const TriggerDefinition& trigger) {
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    encode_patterns(out, trigger.patterns, "pattern", "patterns");
    encode_patterns(out, trigger.raw_patterns, "raw_pattern", "raw_patterns");
    encode_patterns(out, trigger.anti_patterns, "anti_pattern", "anti_patterns");
    if (trigger.script) out["script"] = *trigger.script;
    if (trigger.package) out["package"] = *trigger.package;
    // Language, enabled and prompt are written only when they differ from the defaults in
    // TriggerDefinition, so a default changed there must be changed here too.
    if (trigger.language != ScriptLang::Plaintext) out["language"] = script_lang_name(trigger.language);
    if (!trigger.enabled) out["enabled"] = false;
    if (trigger.prompt) out["prompt"] = true;
    return out;
}

std::vector<std::string_view> changed_trigger_members(const TriggerDefinition& before, const TriggerDefinition& after) {
    // Each pattern field names both its keys, since an edit can move it from one to the other:
    // going from one pattern to two drops "pattern" and writes "patterns".
    return definitions_file::Changes(before, after)
        .field(&TriggerDefinition::patterns, "pattern", "patterns")
        .field(&TriggerDefinition::raw_patterns, "raw_pattern", "raw_patterns")
        .field(&TriggerDefinition::anti_patterns, "anti_pattern", "anti_patterns")
        .field(&TriggerDefinition::script, "script")
        .field(&TriggerDefinition::package, "package")
        .field(&TriggerDefinition::language, "language")
        .field(&TriggerDefinition::enabled, "enabled")
        .field(&TriggerDefinition::prompt, "prompt")
        .keys();
}

constexpr definitions_file::Format<TriggerDefinition> kFormat{kKind, decode_trigger, encode_trigger,
                                                              changed_trigger_members};

}  // namespace

const definitions_file::Format<TriggerDefinition>& triggers_format() {
    return kFormat;
}

}  // namespace tavrin_core::models::triggers
