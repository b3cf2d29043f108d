#pragma once
// The values the `tavrin_ops` extension keeps in a script runtime's op state,
// one per type, put there in this order when the engine is built: the session's
// id, the function table, the sender of the session's own action queue, the
// pending line operations, the current-line cell, the line counter (weak) and
// the captured flag.

#include <v8.h>

#include <cstddef>
#include <memory>
#include <vector>

#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/line_operation.h"
#include "core/src/session/styled_line.h"
#include "platform/js_runtime/src/op_state.h"
#include "platform/js_runtime/src/persistent.h"

namespace tavrin_core::session::runtime::script_engine::ops {

// Script functions stored by the function-taking alias and trigger ops; an
// entry's index is its function id. Entries are only ever appended.
using FunctionTable = std::shared_ptr<std::vector<js_runtime::Persistent<v8::Function>>>;
// Edits queued for the next line the session commits.
using PendingLineOperations = std::shared_ptr<std::vector<line_operation::LineOperation>>;
// The line whose triggers are running, if any (the cell never keeps it alive).
using CurrentLine = std::shared_ptr<std::weak_ptr<const styled_line::StyledLine>>;
// Complete lines the session has shown so far.
using LineCounter = std::weak_ptr<size_t>;
// Raised by `capture(true)`: the command being processed is not sent.
struct Capture {
    bool value = false;
};

}  // namespace tavrin_core::session::runtime::script_engine::ops
