#include "core/src/session/definitions.h"

#include <algorithm>
#include <utility>

#include "core/src/models/aliases.h"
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
template <class Load, class Def>
void load_kind(const std::string& server, const DefinitionKind& kind, Load load,
               runtime::DefinitionBatch::Named<Def>& into, std::vector<std::string>& warnings) {
    TLOG_INFO(kDefinitionsLogTarget, "{}", kind.loading);
    std::vector<std::string> duplicates;
    auto definitions = load(server, &duplicates);
    if (!definitions) {
        TLOG_WARN(kDefinitionsLogTarget, "{}{}: {}", kind.load_failed, server, definitions.error().one_line());
        warnings.push_back(definitions.error().with_causes_below());
        return;
    }
    for (std::string& duplicate : duplicates) {
        TLOG_WARN(kDefinitionsLogTarget, "{}", duplicate);
        warnings.push_back(std::move(duplicate));
    }
    into.reserve(definitions->size());
    for (auto& [name, definition] : *definitions) into.emplace_back(make_shared_string(name), std::move(definition));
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
    load_kind(server, {"Loading Hotkeys", "Failed to load hotkeys for server: "}, models::hotkeys::load_hotkeys,
              batch->hotkeys, loaded.warnings);
    load_kind(server, {"Loading Triggers", "Failed to load triggers for server: "}, models::triggers::load_triggers,
              batch->triggers, loaded.warnings);
    load_kind(server, {"Loading Aliases", "Failed to load aliases for server: "}, models::aliases::load_aliases,
              batch->aliases, loaded.warnings);
    loaded.batch = std::move(batch);
    return loaded;
}

}  // namespace tavrin_core::session
