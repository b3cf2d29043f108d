/*
 * Builds the `tavrin_ops` extension: the list of ops a script can call, and an init step that
 * fills the op state they work on. The ops look up their data in that state by type, so init has
 * to run before the first op is called, and two entries of the same type could not be told apart.
 */
#include "core/src/session/runtime/script_engine/ops/extension.h"

#include <utility>

#include "core/src/session/runtime/script_engine/ops/definition_ops.h"
#include "core/src/session/runtime/script_engine/ops/line_ops.h"
#include "core/src/session/runtime/script_engine/ops/session_ops.h"

namespace tavrin_core::session::runtime::script_engine::ops {

std::vector<js_runtime::OpDecl> session_ops() {
    using js_runtime::OpDecl;
// The script name is made from the C++ function name, so the two cannot differ; renaming a
// function also renames the op for scripts. The macro is undefined again after the list.
#define TAVRIN_OP(name) OpDecl::sync_op(#name, name)
    return {
        TAVRIN_OP(op_tavrin_get_current_session),
        TAVRIN_OP(op_tavrin_get_session_character),
        TAVRIN_OP(op_tavrin_get_sessions),
        TAVRIN_OP(op_tavrin_session_echo),
        TAVRIN_OP(op_tavrin_session_send),
        TAVRIN_OP(op_tavrin_session_send_raw),
        TAVRIN_OP(op_tavrin_create_simple_alias),
        TAVRIN_OP(op_tavrin_create_simple_trigger),
        TAVRIN_OP(op_tavrin_create_javascript_function_trigger),
        TAVRIN_OP(op_tavrin_create_javascript_function_alias),
        TAVRIN_OP(op_tavrin_set_alias_enabled),
        TAVRIN_OP(op_tavrin_set_trigger_enabled),
        TAVRIN_OP(op_tavrin_line_insert),
        TAVRIN_OP(op_tavrin_line_replace),
        TAVRIN_OP(op_tavrin_line_highlight),
        TAVRIN_OP(op_tavrin_line_remove),
        TAVRIN_OP(op_tavrin_insert),
        TAVRIN_OP(op_tavrin_replace),
        TAVRIN_OP(op_tavrin_highlight),
        TAVRIN_OP(op_tavrin_remove),
        TAVRIN_OP(op_tavrin_gag),
        TAVRIN_OP(op_tavrin_check_line_edit),
        TAVRIN_OP(op_tavrin_get_current_line),
        TAVRIN_OP(op_tavrin_get_current_line_number),
        TAVRIN_OP(op_tavrin_mapper_set_current_location),
        TAVRIN_OP(op_tavrin_capture),
        TAVRIN_OP(op_tavrin_session_reload),
    };
#undef TAVRIN_OP
}

js_runtime::Extension tavrin_ops_extension(OpsState state) {
    js_runtime::Extension extension;
    extension.name = "tavrin_ops";
    extension.ops = session_ops();
    // The closure owns the state. It is not mutable, so its members are const here and remain in
    // place after being handed over. Capture and LineEditing do not come from the caller: both
    // start as false.
    extension.init = [state = std::move(state)](js_runtime::OpState& op_state) {
        op_state.put(state.session_id);
        op_state.put(state.function_table);
        op_state.put(state.script_action_tx);
        op_state.put(state.pending_line_operations);
        op_state.put(state.current_line);
        op_state.put(state.line_count);
        op_state.put(Capture{false});
        op_state.put(LineEditing{false});
    };
    return extension;
}

}  // namespace tavrin_core::session::runtime::script_engine::ops
