#pragma once
// The process-wide registry of running sessions: session id -> the session's
// shared `Runtime` handle. Script operations use it to reach a session by id.

#include <memory>
#include <optional>
#include <vector>

#include "core/src/session/ids.h"

namespace tavrin_core::session::runtime {
struct Runtime;
}

namespace tavrin_core::session::registry {

using SharedRuntime = std::shared_ptr<const runtime::Runtime>;

// Enters the handle under the id, replacing (and releasing) an earlier entry.
void register_runtime(SessionId id, SharedRuntime runtime);
// Removes the id's entry; warns when there was none.
void unregister_runtime(SessionId id);
std::optional<SharedRuntime> get_runtime(SessionId id);
// The ids of all entries, in no particular order.
std::vector<SessionId> get_session_ids();

}  // namespace tavrin_core::session::registry
