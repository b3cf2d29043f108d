#include "core/src/models/definitions_file.h"

#include <fmt/format.h>

#include "core/src/files.h"
#include "core/src/home.h"
#include "core/src/models/names.h"

namespace tavrin_core::models {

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

namespace {

std::string file_name(const Kind& kind) { return fmt::format("{}.json", kind.folder); }

}  // namespace

Result<std::optional<std::string>> read_text(const Kind& kind, const std::string& server) {
    if (auto ok = names::check_folder_name("server", server); !ok) return std::unexpected(std::move(ok.error()));
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path file = *home / server / kind.folder / file_name(kind);
    auto text = files::read_text_if_exists(file);
    if (!text)
        return std::unexpected(std::move(text.error()).context(fmt::format("Failed to read {} for server '{}'", file_name(kind), server)));
    return text;
}

std::string parse_context(const Kind& kind, const std::string& server) {
    return fmt::format("Failed to parse {} for server '{}'", file_name(kind), server);
}

Result<void> save(const Kind& kind, const std::string& server, const nlohmann::ordered_json& doc) {
    if (auto ok = names::check_folder_name("server", server); !ok) return ok;
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    fs::path dir = *home / server / kind.folder;
    if (!files::path_kind(dir).is_dir)
        return make_error(fmt::format("{} directory not found for server '{}': {}", kind.title, server, path_quoted(dir)));
    auto text = json::pretty(doc);
    if (!text)
        return std::unexpected(std::move(text.error()).context(fmt::format("Failed to serialize {} for server '{}'", kind.folder, server)));
    fs::path file = dir / file_name(kind);
    if (auto written = files::write_atomic(file, *text); !written) {
        return std::unexpected(std::move(written.error())
                                   .context(fmt::format("Failed to write {} for server '{}' at {}", file_name(kind), server,
                                                        kind.quote_path_on_write_error ? path_quoted(file) : path_plain(file))));
    }
    return {};
}

}  // namespace tavrin_core::models::definitions_file
