/*
 * Scripts read session data and ask sessions to act through these ops. What belongs to the
 * script's own engine comes from the op state, while anything addressed by id is looked up in the
 * registry at the moment of the call. Requests are handed to the target's action sender and not
 * carried out here, and the script is never told whether one arrived.
 */
#include "core/src/session/runtime/script_engine/ops/session_ops.h"
#include <tuple>

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/src/session/registry.h"
#include "core/src/session/runtime.h"
#include "core/src/session/runtime/script_engine/mapper/id_pair.h"
#include "core/src/session/runtime/script_engine/ops/extension.h"

namespace tavrin_core::session::runtime::script_engine::ops {
namespace {

// Reads the session id and the message text, then sends the action that
// `make` builds from the text to that session.
template <typename Make>
void send_text(js_runtime::OpCall& call, Make make) {
    // Both arguments are converted before the lookup, so the text is converted even when no
    // session has the id.
    SessionId id{call.u32(0)};
    std::string text = call.string(1);
    send_to_session(id, make(make_shared_string(std::move(text))));
}

}  // namespace

void send_to_session(SessionId id, RuntimeAction action) {
    // A script may hold an id from an earlier `op_tavrin_get_sessions` whose session has since
    // gone, so a failed lookup or send is ignored.
    if (auto runtime = registry::get_runtime(id)) (void)(*runtime)->script_action_tx.send(std::move(action));
}

void op_tavrin_get_current_session(js_runtime::OpCall& call) {
    call.set_return(call.state().get<SessionId>().value);
}

void op_tavrin_get_session_character(js_runtime::OpCall& call) {
    SessionId id{call.u32(0)};
    v8::Isolate* isolate = call.isolate();
    v8::Local<v8::Context> context = call.context();
    v8::Local<v8::Object> result = v8::Object::New(isolate);
    // An unknown id returns an object without properties, so `name` reads as undefined; a known
    // session whose name is null gives an empty string instead.
    if (auto runtime = registry::get_runtime(id)) {
        auto text = [](const SharedString& s) { return s ? std::string_view(*s) : std::string_view(); };
        // A new plain object: defining its own data properties runs no script code.
        std::ignore = result->CreateDataProperty(context, js_runtime::make_string(isolate, "name"),
                                                 js_runtime::make_string(isolate, text((*runtime)->profile_name)));
        std::ignore = result->CreateDataProperty(context, js_runtime::make_string(isolate, "subtext"),
                                                 js_runtime::make_string(isolate, text((*runtime)->caption)));
    }
    call.set_return(result);
}

void op_tavrin_get_sessions(js_runtime::OpCall& call) {
    std::vector<SessionId> ids = registry::get_session_ids();
    v8::Isolate* isolate = call.isolate();
    std::vector<v8::Local<v8::Value>> values;
    values.reserve(ids.size());
    // Made as unsigned integers, so an id above 2147483647 does not turn negative in the script.
    for (SessionId id : ids) values.push_back(v8::Integer::NewFromUnsigned(isolate, id.value));
    call.set_return(v8::Array::New(isolate, values.data(), values.size()));
}

void op_tavrin_session_echo(js_runtime::OpCall& call) {
    send_text(call, [](SharedString text) { return RuntimeAction::Echo{std::move(text)}; });
}

void op_tavrin_session_send(js_runtime::OpCall& call) {
    send_text(call, [](SharedString text) { return RuntimeAction::Send{std::move(text)}; });
}

void op_tavrin_session_send_raw(js_runtime::OpCall& call) {
    send_text(call, [](SharedString text) { return RuntimeAction::SendRaw{std::move(text)}; });
}

// Carries no text, so it bypasses `send_text` and reads only the id.
void op_tavrin_session_reload(js_runtime::OpCall& call) {
    SessionId id{call.u32(0)};
    send_to_session(id, RuntimeAction::Reload{});
}

// The line as the edits queued so far leave it: the next edit's offsets are into that text.
void op_tavrin_get_current_line(js_runtime::OpCall& call) {
    // With no line in progress the script gets an empty string, the same as for a line that is
    // empty.
    if (const auto& line = *call.state().get<CurrentLineCell>())
        call.set_return(call.state().get<PendingLineOperations>()->text(*line));
    else
        call.set_return(std::string_view());
}

void op_tavrin_get_current_line_number(js_runtime::OpCall& call) {
    auto counter = call.state().get<WeakLineCount>().lock();
    // The counter holds finished lines, so the current one is the next: 41 shown gives 42, and
    // none shown gives 1. Zero is left to mean that the session's counter is gone.
    call.set_return(counter ? static_cast<double>(*counter) + 1 : 0.0);
}

void op_tavrin_mapper_set_current_location(js_runtime::OpCall& call) {
    // Uses the sender in the op state and not the registry, so it reaches only the script's own
    // session. The room is optional and the action may carry the area alone.
    auto area_id = mapper::id_arg<tavrin_map::models::AreaId>(call, 0);
    std::optional<tavrin_map::models::RoomNumber> room_number = call.opt_i32(1);
    (void)call.state().get<ActionSender>().send(RuntimeAction::SetCurrentLocation{area_id, room_number});
}

void op_tavrin_capture(js_runtime::OpCall& call) {
    // Overwrites the flag, so the last call in a run decides: `capture(true)` followed by
    // `capture(false)` leaves it lowered.
    call.state().get<Capture>().value = call.boolean(0);
}

}  // namespace tavrin_core::session::runtime::script_engine::ops
