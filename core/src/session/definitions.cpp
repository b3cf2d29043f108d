#include "core/src/session/definitions.h"

#include <algorithm>
#include <utility>

#include "core/src/models/aliases.h"
#include "core/src/models/definitions_file.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session {

namespace models = tavrin_core::models;

namespace {

// The texts of one kind of automation definition.
struct DefinitionKind {
    const char* loading;
    const char* load_failed;
};

// Loads one kind of definition into `into`, by name for a stable order. A file
// that does not load is logged, and its warning (the file, with the reason
// below it) kept for the session; so is a name the file gives twice (the later
// definition is the one sent).
template <class Def>
void load_kind(const std::string& server, const DefinitionKind& kind,
               const models::definitions_file::Format<Def>& format, runtime::DefinitionBatch::Named<Def>& into,
               std::vector<std::string>& warnings) {
    TLOG_INFO(kDefinitionsLogTarget, "{}", kind.loading);
    const std::size_t told = warnings.size();
    auto definitions = models::definitions_file::read_kind<Def>(format, server, warnings);
    if (!definitions) {
        TLOG_WARN(kDefinitionsLogTarget, "{}{}: {}", kind.load_failed, server, definitions.error().one_line());
        return;
    }
    for (std::size_t duplicate = told; duplicate < warnings.size(); ++duplicate)
        TLOG_WARN(kDefinitionsLogTarget, "{}", warnings[duplicate]);
    into.reserve(definitions->definitions.size());
    for (auto& [name, definition] : definitions->definitions)
        into.emplace_back(make_shared_string(name), std::move(definition));
    std::sort(into.begin(), into.end(), [](const auto& a, const auto& b) { return *a.first < *b.first; });
}

}  // namespace

LoadedDefinitions load_definitions(const std::string& server) {
    LoadedDefinitions loaded;
    // A folder that cannot be made leaves the session without what needed it,
    // and is named; the session's log says so for its own folder.
    std::vector<models::server::UnmadeSubdir> unmade;
    if (auto config = models::server::load_server(server, unmade); !config)
        TLOG_ERROR(kDefinitionsLogTarget, "Failed to load server config: {}", config.error().message());
    for (const auto& folder : unmade) {
        if (folder.name == models::server::kLogsSubdir) continue;
        TLOG_WARN(kDefinitionsLogTarget, "{}", folder.error.one_line());
        loaded.warnings.push_back(folder.error.one_line());
    }
    auto batch = std::make_shared<runtime::DefinitionBatch>();
    load_kind(server, {"Loading Hotkeys", "Failed to load hotkeys for server: "}, models::hotkeys::hotkeys_format(),
              batch->hotkeys, loaded.warnings);
    load_kind(server, {"Loading Triggers", "Failed to load triggers for server: "}, models::triggers::triggers_format(),
              batch->triggers, loaded.warnings);
    load_kind(server, {"Loading Aliases", "Failed to load aliases for server: "}, models::aliases::aliases_format(),
              batch->aliases, loaded.warnings);
    loaded.batch = std::move(batch);
    return loaded;
}

}  // namespace tavrin_core::session
