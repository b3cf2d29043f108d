#pragma once
// A server's automation files as tests and benchmarks write and read them: the
// way the program does, written whole through the editor's all-or-none save and
// read as a session reads them.

#include <expected>
#include <map>
#include <span>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/src/error.h"
#include "core/src/models/definitions_file.h"
#include "core/src/models/definitions_save.h"
#include "core/src/models/triggers.h"

namespace tavrin_test {

// A plain-text trigger on one pattern that sends `script`.
inline tavrin_core::models::triggers::TriggerDefinition plain_trigger(std::string pattern, std::string script,
                                                                      bool prompt = false) {
    return tavrin_core::models::triggers::TriggerDefinition{
        std::vector<std::string>{std::move(pattern)}, {},   {},    std::move(script), {},
        tavrin_core::models::ScriptLang::Plaintext,   true, prompt};
}

// The kind's definitions as its file holds them (none when it does not exist).
template <typename Def>
tavrin_core::Result<std::unordered_map<std::string, Def>> read_definitions(
    const tavrin_core::models::definitions_file::Format<Def>& format, const std::string& server) {
    auto contents = tavrin_core::models::definitions_file::read_file<Def>(format, server);
    if (!contents) return std::unexpected(std::move(contents.error()));
    return std::move(contents->definitions);
}

// Replaces the kind's file by one that holds `definitions`, as an editor that
// holds them all saves it; or the message the editor would show.
template <typename Def>
std::expected<void, std::string> save_definitions(const tavrin_core::models::definitions_file::Format<Def>& format,
                                                  const std::string& server,
                                                  const std::unordered_map<std::string, Def>& definitions) {
    namespace definitions_file = tavrin_core::models::definitions_file;
    namespace definitions_save = tavrin_core::models::definitions_save;
    // What the file holds now: the save replaces only that.
    auto text = definitions_file::read_text(format.kind, server);
    if (!text) return std::unexpected(text.error().one_line());
    definitions_save::KeptFile<Def> kept;
    kept.fingerprint = definitions_file::Fingerprint::of(*text);
    std::map<std::string, definitions_save::Held<Def>> held;
    for (const auto& [name, definition] : definitions) held.emplace(name, definitions_save::Held<Def>{definition, {}});
    std::map<std::string, const definitions_save::Held<Def>*> by_name;
    for (const auto& [name, definition] : held) by_name.emplace(name, &definition);
    auto planned = definitions_save::plan_file(format, server, by_name, kept);
    if (!planned) return std::unexpected(std::move(planned.error()));
    if (!*planned) return {};
    auto saved = definitions_save::save_all_or_none(server, std::span(&**planned, 1));
    if (!saved) return std::unexpected(std::move(saved.error().message));
    return {};
}

}  // namespace tavrin_test
