#pragma once
// What the three automation files (aliases, hotkeys, triggers) share: where they
// live, how they are read into a map from name to definition and how they are
// written back.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/src/error.h"
#include "core/src/models/json.h"
#include "core/src/models/script_lang.h"

namespace tavrin_core::models {

// "Plaintext", "JS" or "TS"; also an object whose only key is one of them with
// the value null.
Result<void> decode(const json::Value& value, ScriptLang& out);

}  // namespace tavrin_core::models

namespace tavrin_core::models::definitions_file {

// One kind of definition file: <server>/<folder>/<folder>.json.
struct Kind {
    std::string_view folder;        // "aliases"
    std::string_view title;         // "Aliases", in "Aliases directory not found ..."
    bool quote_path_on_write_error;  // the write error shows the path quoted or plain
};

// The file's text, or no value when it does not exist.
Result<std::optional<std::string>> read_text(const Kind& kind, const std::string& server);

// "Failed to parse <folder>.json for server '<server>'".
std::string parse_context(const Kind& kind, const std::string& server);

// Writes `doc` as the kind's file of the server; the kind's folder must exist.
Result<void> save(const Kind& kind, const std::string& server, const nlohmann::ordered_json& doc);

// Reads the kind's file into a map (empty when the file does not exist). Each
// value is decoded by `decode_definition`; a name given twice keeps the later one.
template <typename Def>
Result<std::unordered_map<std::string, Def>> load(const Kind& kind, const std::string& server,
                                                  Result<Def> (*decode_definition)(const json::Value&)) {
    using Map = std::unordered_map<std::string, Def>;
    auto text = read_text(kind, server);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return Map{};
    auto parsed = [&]() -> Result<Map> {
        auto root = json::parse(**text);
        if (!root) return std::unexpected(std::move(root.error()));
        const json::Value::Object* members = root->object();
        if (!members) return std::unexpected(json::invalid_type(*root, "a map"));
        Map map;
        for (const json::Member& member : *members) {
            auto definition = decode_definition(member.value);
            if (!definition) return std::unexpected(std::move(definition.error()));
            map.insert_or_assign(member.key, std::move(*definition));
        }
        return map;
    }();
    if (!parsed) return std::unexpected(std::move(parsed.error()).context(parse_context(kind, server)));
    return parsed;
}

// The file's outer object: one member per definition, sorted by name.
template <typename Def>
nlohmann::ordered_json to_document(const std::unordered_map<std::string, Def>& definitions,
                                   nlohmann::ordered_json (*encode_definition)(const Def&)) {
    std::vector<const std::string*> names;
    names.reserve(definitions.size());
    for (const auto& entry : definitions) names.push_back(&entry.first);
    std::sort(names.begin(), names.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    for (const std::string* name : names) doc[*name] = encode_definition(definitions.at(*name));
    return doc;
}

}  // namespace tavrin_core::models::definitions_file
