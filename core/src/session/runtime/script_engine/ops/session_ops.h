#pragma once
// The session ops of `tavrin_ops`: the script's own session, other sessions by
// id (through the session registry), the line being processed, the captured
// flag and the map's current location.

#include "core/src/session/ids.h"
#include "core/src/session/runtime/actions.h"
#include "platform/js_runtime/src/convert.h"

namespace tavrin_core::session::runtime::script_engine::ops {

void op_tavrin_get_current_session(js_runtime::OpCall& call);
void op_tavrin_get_session_character(js_runtime::OpCall& call);
void op_tavrin_get_sessions(js_runtime::OpCall& call);
void op_tavrin_session_echo(js_runtime::OpCall& call);
void op_tavrin_session_send(js_runtime::OpCall& call);
void op_tavrin_session_send_raw(js_runtime::OpCall& call);
void op_tavrin_get_current_line(js_runtime::OpCall& call);
void op_tavrin_get_current_line_number(js_runtime::OpCall& call);
void op_tavrin_mapper_set_current_location(js_runtime::OpCall& call);
void op_tavrin_capture(js_runtime::OpCall& call);
void op_tavrin_session_reload(js_runtime::OpCall& call);

// Sends `action` to the session with this id through the sender its registry
// entry offers to scripts. Nothing happens when no session has the id or its
// queue is closed.
void send_to_session(SessionId id, RuntimeAction action);

}  // namespace tavrin_core::session::runtime::script_engine::ops
