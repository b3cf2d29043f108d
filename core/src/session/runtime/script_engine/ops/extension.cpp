#include "core/src/session/runtime/script_engine/ops/extension.h"

#include <utility>

namespace tavrin_core::session::runtime::script_engine::ops {

std::vector<js_runtime::OpDecl> session_ops() {
    // Each op is listed here as `js_runtime::OpDecl::sync_op("op_...", fn)`.
    return {};
}

js_runtime::Extension tavrin_ops_extension(OpsState state) {
    js_runtime::Extension extension;
    extension.name = "tavrin_ops";
    extension.ops = session_ops();
    extension.init = [state = std::move(state)](js_runtime::OpState& op_state) {
        op_state.put(state.session_id);
        op_state.put(state.function_table);
        op_state.put(state.script_action_tx);
        op_state.put(state.pending_line_operations);
        op_state.put(state.current_line);
        op_state.put(state.line_count);
        op_state.put(Capture{false});
    };
    return extension;
}

}  // namespace tavrin_core::session::runtime::script_engine::ops
