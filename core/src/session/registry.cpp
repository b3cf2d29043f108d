/*
 * Keeps one map from session id to runtime handle behind one mutex. Each function holds the lock
 * for its whole use of the map and hands out copies, not references into it.
 */
#include "core/src/session/registry.h"

#include <mutex>
#include <unordered_map>

#include "core/src/session/runtime.h"
#include "platform/logging/src/logging.h"

namespace tavrin_core::session::registry {

namespace {

constexpr const char* kTarget = "tavrin_core::session::registry";

struct Registry {
    std::mutex mutex;
    std::unordered_map<SessionId, SharedRuntime> runtimes;
};

// The registry of running sessions, made on first use (thread-safe static
// initialisation).
Registry& session_registry() {
    static auto* registry = new Registry();  // never destroyed: session threads may outlive main's statics
    return *registry;
}

}  // namespace

void register_runtime(SessionId id, SharedRuntime runtime) {
    // Declared outside the locked block, so an earlier handle is released after the unlock: if it
    // is the last one, the runtime's destructor runs without the mutex, which is not recursive.
    SharedRuntime replaced;
    {
        auto& registry = session_registry();
        std::lock_guard lock(registry.mutex);
        // A new id gets an empty slot here, which leaves `replaced` null.
        auto& slot = registry.runtimes[id];
        replaced = std::move(slot);
        slot = std::move(runtime);
        TLOG_INFO(kTarget, "Registered session {} in global registry", id.value);
    }
}

void unregister_runtime(SessionId id) {
    // Declared before the lock guard and so destroyed after it: the handle is released with the
    // mutex free.
    SharedRuntime removed;
    auto& registry = session_registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.runtimes.find(id);
    if (it == registry.runtimes.end()) {
        TLOG_WARN(kTarget, "Attempted to unregister non-existent session {}", id.value);
        return;
    }
    removed = std::move(it->second);
    registry.runtimes.erase(it);
    TLOG_INFO(kTarget, "Unregistered session {} from global registry", id.value);
}

std::optional<SharedRuntime> get_runtime(SessionId id) {
    auto& registry = session_registry();
    std::lock_guard lock(registry.mutex);
    auto it = registry.runtimes.find(id);
    if (it == registry.runtimes.end()) return std::nullopt;
    // The copy shares ownership, so the runtime stays alive for the caller even if its entry is
    // removed meanwhile.
    return it->second;
}

// The result is a snapshot: a session may end before the caller looks up its id.
std::vector<SessionId> get_session_ids() {
    auto& registry = session_registry();
    std::lock_guard lock(registry.mutex);
    std::vector<SessionId> ids;
    ids.reserve(registry.runtimes.size());
    for (const auto& [id, runtime] : registry.runtimes) ids.push_back(id);
    return ids;
}

}  // namespace tavrin_core::session::registry
