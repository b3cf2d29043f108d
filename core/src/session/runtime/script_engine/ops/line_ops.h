#pragma once
// The line ops of `tavrin_ops`: edits of the line being processed (queued on
// the pending line operations, applied when the session commits that line;
// refused with an Error naming the `line` method outside a trigger's run for
// the line) and edits of lines already shown, by their number (sent to the own session,
// which passes them on to its pane). Offsets are UTF-8 byte offsets, passed on
// unchecked: applying an operation clamps them and snaps them to characters.

#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::ops {

void op_tavrin_insert(js_runtime::OpCall& call);
void op_tavrin_replace(js_runtime::OpCall& call);
void op_tavrin_highlight(js_runtime::OpCall& call);
void op_tavrin_remove(js_runtime::OpCall& call);
void op_tavrin_gag(js_runtime::OpCall& call);
// Throws the refusal of `line.<name>()` when edits of the current line are not
// taken now: for the methods that search the line before they edit it.
void op_tavrin_check_line_edit(js_runtime::OpCall& call);

void op_tavrin_line_insert(js_runtime::OpCall& call);
void op_tavrin_line_replace(js_runtime::OpCall& call);
void op_tavrin_line_highlight(js_runtime::OpCall& call);
void op_tavrin_line_remove(js_runtime::OpCall& call);

}  // namespace tavrin_core::session::runtime::script_engine::ops
