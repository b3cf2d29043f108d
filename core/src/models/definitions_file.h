#pragma once
// What the three automation files (aliases, hotkeys, triggers) share: where they
// live, how they are read into a map from name to definition and how a
// definition is written back.
//
// A session reads a file's definitions (`read_kind`); an editor of a whole file
// reads it with each definition's object as the file held it (`read_file` into
// `Origin`s) and writes a definition over that object (`written_object`, planned
// and written by `definitions_save.h`), so that members the record has no field
// for, and members of fields that did not change, stay as they were.

#include <algorithm>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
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
    std::string_view folder;         // "aliases"
    std::string_view title;          // "Aliases", in "Aliases directory not found ..."
    bool quote_path_on_write_error;  // the write error shows the path quoted or plain

    // "aliases.json"
    std::string file_name() const;
};

// How one kind's definitions are read and written.
template <typename Def>
struct Format {
    Kind kind;
    Result<Def> (*decode)(const json::Value&);
    // Every member the record writes, in its order.
    nlohmann::ordered_json (*encode)(const Def&);
    // The keys of the members that stand for the fields in which `after` differs
    // from `before` (both keys of a field read from a singular and a plural key).
    std::vector<std::string_view> (*changed_members)(const Def& before, const Def& after);
};

// Builds a Format's changed_members: `field(&Def::member, keys...)` adds the keys
// when the two definitions differ in that field.
template <typename Def>
class Changes {
public:
    Changes(const Def& before, const Def& after) : before_(before), after_(after) {}

    template <typename T, typename... Keys>
    Changes& field(T Def::*member, Keys... keys) {
        if (before_.*member != after_.*member) (keys_.push_back(keys), ...);
        return *this;
    }
    std::vector<std::string_view> keys() { return std::move(keys_); }

private:
    const Def& before_;
    const Def& after_;
    std::vector<std::string_view> keys_;
};

// What a file held when it was read, to tell later whether it changed since.
struct Fingerprint {
    bool exists = false;
    std::size_t size = 0;
    std::size_t hash = 0;

    static Fingerprint of(const std::optional<std::string>& text);
    bool operator==(const Fingerprint&) const = default;
};

// One definition as its file held it: the object, and what it was read as.
template <typename Def>
struct AsRead {
    nlohmann::ordered_json object;
    Def definition;
};

// A definition's origin in its file, shared by the copies of the definition (an
// editor copies its scripts freely). Absent for a definition not read from a file.
// Origins compare by what they hold.
template <typename Def>
struct Origin {
    std::shared_ptr<const AsRead<Def>> as_read;

    bool operator==(const Origin& other) const {
        if (as_read == other.as_read) return true;
        return as_read && other.as_read && as_read->object == other.as_read->object;
    }
};

// A name the file gives to more than one definition, and where each key is; the
// last of them is the definition loaded.
struct DuplicateName {
    std::string name;
    std::vector<json::Position> keys;
};

// "triggers.json for server 'srv' gives the name 'dup' twice, at line 2 column 6
// and line 5 column 6; the last one is used".
std::string duplicate_message(const Kind& kind, const std::string& server, const DuplicateName& duplicate);

// A whole file as read: each definition by name, as a `Value` (the definition
// itself, or for an editor its `Origin`, which holds the object as read too).
template <typename Value>
struct Contents {
    std::unordered_map<std::string, Value> definitions;
    Fingerprint fingerprint;
    // Names given more than once: only the last definition of each is held, so
    // writing the file from `definitions` would lose the others.
    std::vector<DuplicateName> duplicates;
};

// The file's path; fails on a server name that is no folder name.
Result<std::filesystem::path> file_path(const Kind& kind, const std::string& server);

// The file's text, or no value when it does not exist.
Result<std::optional<std::string>> read_text(const Kind& kind, const std::string& server);

// "Failed to parse <folder>.json for server '<server>'".
std::string parse_context(const Kind& kind, const std::string& server);

// "Failed to write <folder>.json for server '<server>' at <path>".
std::string write_context(const Kind& kind, const std::string& server, const std::filesystem::path& file);

// A file's new text and where it goes.
struct Prepared {
    std::filesystem::path file;
    std::string text;
};

// The text of `doc` for the kind's file of the server, which is written nowhere
// yet; fails when the kind's folder does not exist (it is not created).
Result<Prepared> prepare(const Kind& kind, const std::string& server, const nlohmann::ordered_json& doc);

// The names the object's members give more than once, in the order each is first given.
std::vector<DuplicateName> duplicate_names(const json::Value::Object& members);

// Hands each definition of the file's text to `on_definition(name, value, definition)`
// in file order, or returns the first failure (with the parse context).
// `on_definition` tells whether the name was new; when one was not, the names
// given more than once go to `duplicates`.
template <typename Def, typename OnDefinition>
Result<void> parse_definitions(const Format<Def>& format, const std::string& server, std::string_view text,
                               std::vector<DuplicateName>& duplicates, OnDefinition&& on_definition) {
    auto parsed = [&]() -> Result<void> {
        auto root = json::parse(text);
        if (!root) return std::unexpected(std::move(root.error()));
        const json::Value::Object* members = root->object();
        if (!members) return std::unexpected(json::invalid_type(*root, "a map"));
        bool repeated = false;
        for (const json::Member& member : *members) {
            auto definition = format.decode(member.value);
            if (!definition) return std::unexpected(std::move(definition.error()));
            repeated |= !on_definition(member.key, member.value, std::move(*definition));
        }
        // Looked for only then: a file names each definition once, as a rule.
        if (repeated) duplicates = duplicate_names(*members);
        return {};
    }();
    if (!parsed) return std::unexpected(std::move(parsed.error()).context(parse_context(format.kind, server)));
    return parsed;
}

// Reads the kind's file (no definitions when it does not exist); a name given
// twice keeps the later definition.
template <typename Value, typename Def>
Result<Contents<Value>> read_file(const Format<Def>& format, const std::string& server) {
    static_assert(std::is_same_v<Value, Def> || std::is_same_v<Value, Origin<Def>>);
    auto text = read_text(format.kind, server);
    if (!text) return std::unexpected(std::move(text.error()));
    Contents<Value> contents{{}, Fingerprint::of(*text), {}};
    if (!*text) return contents;
    auto parsed = parse_definitions(
        format, server, **text, contents.duplicates,
        [&](const std::string& name, const json::Value& value, Def&& definition) {
            if constexpr (std::is_same_v<Value, Def>)
                return contents.definitions.insert_or_assign(name, std::move(definition)).second;
            else
                return contents.definitions
                    .insert_or_assign(name, Origin<Def>{std::make_shared<const AsRead<Def>>(
                                                AsRead<Def>{json::to_ordered(value), std::move(definition)})})
                    .second;
        });
    if (!parsed) return std::unexpected(std::move(parsed.error()));
    return contents;
}

// One `duplicate_message` per name the file gives more than once.
std::vector<std::string> duplicate_messages(const Kind& kind, const std::string& server,
                                            const std::vector<DuplicateName>& duplicates);

// Reads the kind's file, as read_file, for a loader that goes on without a file
// that does not load: `warnings` gets what to tell of it, which is why it did not
// load (the file on the first line, the reason below), or else one
// `duplicate_message` per name it gives twice.
template <typename Value, typename Def>
Result<Contents<Value>> read_kind(const Format<Def>& format, const std::string& server,
                                  std::vector<std::string>& warnings) {
    auto contents = read_file<Value>(format, server);
    if (!contents) {
        warnings.push_back(contents.error().with_causes_below());
        return contents;
    }
    for (std::string& message : duplicate_messages(format.kind, server, contents->duplicates))
        warnings.push_back(std::move(message));
    return contents;
}

// The object written for `definition`: without an origin every member the record
// writes; with one, the object as read, where only the members of the fields that
// changed are replaced (in place; ones the old object lacked go at the end).
template <typename Def>
nlohmann::ordered_json written_object(const Format<Def>& format, const Def& definition, const Origin<Def>& origin) {
    if (!origin.as_read) return format.encode(definition);
    const std::vector<std::string_view> changed = format.changed_members(origin.as_read->definition, definition);
    if (changed.empty()) return origin.as_read->object;
    auto is_changed = [&](std::string_view key) { return std::ranges::find(changed, key) != changed.end(); };
    const nlohmann::ordered_json encoded = format.encode(definition);
    nlohmann::ordered_json out = nlohmann::ordered_json::object();
    for (const auto& [key, value] : origin.as_read->object.items()) {
        if (!is_changed(key))
            out[key] = value;
        else if (encoded.contains(key))
            out[key] = encoded.at(key);
    }
    for (const auto& [key, value] : encoded.items())
        if (is_changed(key) && !out.contains(key)) out[key] = value;
    return out;
}

}  // namespace tavrin_core::models::definitions_file
