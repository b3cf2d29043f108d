#pragma once
// The extension `tavrin_ops`: the session ops of a script engine and the values
// its initialiser puts into the runtime's op state.

#include <vector>

#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "core/src/session/runtime/script_engine/state.h"
#include "platform/js_runtime/src/runtime.h"

namespace tavrin_core::session::runtime::script_engine::ops {

// The captured flag of the command being processed: raised by `capture(true)`,
// read by the session after a script run. Lives only in the op state.
struct Capture {
    bool value = false;
};

// Whether edits of the current line are taken: only while a trigger's script
// runs for the line being processed (the engine opens and closes it around
// that run). At any other time they would land on whatever line comes next.
struct LineEditing {
    bool open = false;
};

// What the initialiser stores, each in the op state under its own type, in
// this order; `Capture` (false) and `LineEditing` (closed) come last.
struct OpsState {
    SessionId session_id;
    SharedFunctionTable function_table;
    ActionSender script_action_tx;
    PendingLineOperations pending_line_operations;
    CurrentLineCell current_line;
    WeakLineCount line_count;
};

// The session ops, in the order they are declared.
std::vector<js_runtime::OpDecl> session_ops();

// The extension: `session_ops()`, no script file, and the initialiser.
js_runtime::Extension tavrin_ops_extension(OpsState state);

}  // namespace tavrin_core::session::runtime::script_engine::ops
