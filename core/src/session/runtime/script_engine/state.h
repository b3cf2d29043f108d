#pragma once
// The values a session's script engine shares with the ops of its extensions
// through the runtime's op state (one value per type). All of them live on the
// session thread only, so the shared ones use plain reference counts.

#include <v8.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/styled_line.h"
#include "platform/js_runtime/src/persistent.h"

namespace tavrin_core::session::runtime::script_engine {

// Script functions registered by function triggers and aliases; a function id
// is a position in the list. Entries are only ever appended.
using FunctionTable = std::vector<js_runtime::Persistent<v8::Function>>;
using SharedFunctionTable = std::shared_ptr<FunctionTable>;

// The line that triggers and scripts are processing; empty once the session
// has committed it.
using CurrentLineCell = std::shared_ptr<std::optional<styled_line::StyledLine>>;

// The session's line operations queued by scripts for the line being
// processed, with the text they leave (what scripts read of the line); the
// session applies and empties the list when it commits the line.
using PendingLineOperations = std::shared_ptr<line_operation::PendingOperations>;

// The session's count of complete lines shown so far. The op state holds it
// weakly; the session owns it.
using LineCount = std::shared_ptr<std::size_t>;
using WeakLineCount = std::weak_ptr<std::size_t>;

}  // namespace tavrin_core::session::runtime::script_engine
