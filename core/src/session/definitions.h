#pragma once
// What a session loads when it starts, and again at each reload: the server's
// hotkeys, triggers and aliases as one batch, with a warning for each file that
// did not load, each name a file gives twice, and each server folder that could
// not be made. Blocking file work: a caller on the UI thread runs it on a worker.

#include <memory>
#include <string>
#include <vector>

#include "core/src/session/runtime/actions.h"

namespace tavrin_core::session {

inline constexpr const char* kDefinitionsLogTarget = "tavrin_core::session::definitions";

struct LoadedDefinitions {
    std::shared_ptr<const runtime::DefinitionBatch> batch;
    // To show in the session, in the order they arose.
    std::vector<std::string> warnings;
};

// Makes sure the server's folders exist (one that cannot be made does not stop
// the session) and reads its three automation files, each kind in name order.
// A file that does not load leaves its kind empty; the other kinds still load.
LoadedDefinitions load_definitions(const std::string& server);

}  // namespace tavrin_core::session
