/*
 * Does the part of definition-file handling that does not depend on the definition type: paths,
 * raw reads, error texts, duplicate reports and the text to be written. The templates in the
 * header call read_text, duplicate_names and parse_context while reading. For writing, prepare
 * turns a document into a path and text but leaves the disk write to its caller. Paths are built
 * through file_path, which asks for the data folder afresh on each call.
 */
#include "core/src/models/definitions_file.h"

#include <cstdint>
#include <functional>
#include <unordered_map>

#include <fmt/format.h>

#include "core/src/files.h"
#include "core/src/home.h"
#include "core/src/models/names.h"

namespace tavrin_core::models {

// Accepts "JS" and {"JS": null} alike, and leaves out untouched on failure. An object with two
// keys, or none, is a type error.
Result<void> decode(const json::Value& value, ScriptLang& out) {
    auto from_name = [&](std::string_view name, const json::Value& at) -> Result<void> {
        for (ScriptLang lang : {ScriptLang::Plaintext, ScriptLang::JS, ScriptLang::TS}) {
            if (script_lang_name(lang) == name) {
                out = lang;
                return {};
            }
        }
        return std::unexpected(
            json::error_at(at, fmt::format("unknown variant `{}`, expected one of `Plaintext`, `JS`, `TS`", name)));
    };
    if (const auto* name = std::get_if<std::string>(&value.data)) return from_name(*name, value);
    if (const auto* members = value.object(); members && members->size() == 1) {
        const json::Member& only = members->front();
        if (!only.value.is_null()) return std::unexpected(json::invalid_type(only.value, "unit variant"));
        return from_name(only.key, value);
    }
    return std::unexpected(json::invalid_type(value, "enum ScriptLang"));
}

}  // namespace tavrin_core::models

namespace tavrin_core::models::definitions_file {

namespace fs = std::filesystem;

std::string Kind::file_name() const {
    return fmt::format("{}.json", folder);
}

// A missing file and an empty one differ in exists. std::hash need only agree within one run of
// the program, so a fingerprint is no use in a later run.
Fingerprint Fingerprint::of(const std::optional<std::string>& text) {
    if (!text) return {};
    return {true, text->size(), std::hash<std::string>{}(*text)};
}

Result<fs::path> file_path(const Kind& kind, const std::string& server) {
    // Checked before the name becomes part of a path, and before get_tavrin_home, which creates
    // the data folder.
    if (auto ok = names::check_folder_name("server", server); !ok) return std::unexpected(std::move(ok.error()));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    return *home / server / kind.folder / kind.file_name();
}

Result<std::optional<std::string>> read_text(const Kind& kind, const std::string& server) {
    auto file = file_path(kind, server);
    if (!file) return std::unexpected(std::move(file.error()));
    auto text = files::read_text_if_exists(*file);
    if (!text)
        return std::unexpected(
            std::move(text.error())
                .context(fmt::format("Failed to read {} for server '{}'", kind.file_name(), server)));
    return text;
}

std::string parse_context(const Kind& kind, const std::string& server) {
    return fmt::format("Failed to parse {} for server '{}'", kind.file_name(), server);
}

// For the keys a, b, a, a the result is a single entry for a with three positions. The map's keys
// are views into members, which outlives them here, while the result holds its own copies of the
// names.
std::vector<DuplicateName> duplicate_names(const json::Value::Object& members) {
    std::vector<DuplicateName> duplicates;
    // Each name's first key, and its entry in `duplicates` once given again.
    struct Seen {
        json::Position first;
        // An index rather than a pointer, because duplicates may move its elements as it grows;
        // SIZE_MAX means the name has been seen once so far.
        std::size_t duplicate = SIZE_MAX;
    };
    std::unordered_map<std::string_view, Seen> seen;
    seen.reserve(members.size());
    for (const json::Member& member : members) {
        auto [entry, first] = seen.try_emplace(member.key, Seen{member.key_pos});
        if (first) continue;
        Seen& name = entry->second;
        if (name.duplicate == SIZE_MAX) {
            name.duplicate = duplicates.size();
            // The second sighting adds the entry with the first position; the line after the block
            // then appends the current one, so an entry has at least two keys.
            duplicates.push_back({member.key, {name.first}});
        }
        duplicates[name.duplicate].keys.push_back(member.key_pos);
    }
    return duplicates;
}

std::string duplicate_message(const Kind& kind, const std::string& server, const DuplicateName& duplicate) {
    std::string times = duplicate.keys.size() == 2 ? "twice" : fmt::format("{} times", duplicate.keys.size());
    std::string where;
    for (std::size_t i = 0; i < duplicate.keys.size(); ++i) {
        if (i > 0) where += i + 1 == duplicate.keys.size() ? " and " : ", ";
        where += fmt::format("line {} column {}", duplicate.keys[i].line, duplicate.keys[i].column);
    }
    return fmt::format("{} for server '{}' gives the name '{}' {}, at {}; the last one is used", kind.file_name(),
                       server, duplicate.name, times, where);
}

std::vector<std::string> duplicate_messages(const Kind& kind, const std::string& server,
                                            const std::vector<DuplicateName>& duplicates) {
    std::vector<std::string> messages;
    messages.reserve(duplicates.size());
    for (const DuplicateName& duplicate : duplicates) messages.push_back(duplicate_message(kind, server, duplicate));
    return messages;
}

std::string write_context(const Kind& kind, const std::string& server, const fs::path& file) {
    return fmt::format("Failed to write {} for server '{}' at {}", kind.file_name(), server,
                       kind.quote_path_on_write_error ? path_quoted(file) : path_plain(file));
}

Result<Prepared> prepare(const Kind& kind, const std::string& server, const nlohmann::ordered_json& doc) {
    auto file = file_path(kind, server);
    if (!file) return std::unexpected(std::move(file.error()));
    fs::path dir = file->parent_path();
    // Tested here so that a missing folder gets its own message before any text is made. The
    // folder can still vanish before the write, which then has to report it.
    if (!files::path_kind(dir).is_dir)
        return make_error(
            fmt::format("{} directory not found for server '{}': {}", kind.title, server, path_quoted(dir)));
    // Turning the document into text can fail, and doing it before any file is touched leaves the
    // old file as it was.
    auto text = json::pretty(doc);
    if (!text)
        return std::unexpected(
            std::move(text.error())
                .context(fmt::format("Failed to serialize {} for server '{}'", kind.folder, server)));
    return Prepared{std::move(*file), std::move(*text)};
}

}  // namespace tavrin_core::models::definitions_file
