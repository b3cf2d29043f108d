#pragma once
// A bare runtime with the session ops and the session API script, its op state
// held by the test: queued actions and line operations can be read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/src/session/runtime/script_engine/ops/definition_ops.h"
#include "core/src/session/runtime/script_engine/ops/line_ops.h"
#include "core/src/session/runtime/script_engine/ops/session_ops.h"
#include "core/src/session/runtime/script_engine/ops/state.h"
#include "core/src/session/runtime/script_engine/session_api.h"
#include "platform/js_runtime/src/runtime.h"

namespace script_engine_test {

using namespace tavrin_core::session;
using namespace tavrin_core::session::runtime;
using namespace tavrin_core::session::runtime::script_engine::ops;

inline js_runtime::Extension session_ops_extension(SessionId id, FunctionTable functions, ActionSender sender,
                                                   PendingLineOperations pending, CurrentLine current,
                                                   LineCounter counter) {
    using js_runtime::OpDecl;
    js_runtime::Extension ext{.name = "tavrin_ops"};
#define TAVRIN_OP(name) ext.ops.push_back(OpDecl::sync_op(#name, name))
    TAVRIN_OP(op_tavrin_get_current_session);
    TAVRIN_OP(op_tavrin_get_session_character);
    TAVRIN_OP(op_tavrin_get_sessions);
    TAVRIN_OP(op_tavrin_session_echo);
    TAVRIN_OP(op_tavrin_session_send);
    TAVRIN_OP(op_tavrin_session_send_raw);
    TAVRIN_OP(op_tavrin_create_simple_alias);
    TAVRIN_OP(op_tavrin_create_simple_trigger);
    TAVRIN_OP(op_tavrin_create_javascript_function_trigger);
    TAVRIN_OP(op_tavrin_create_javascript_function_alias);
    TAVRIN_OP(op_tavrin_set_alias_enabled);
    TAVRIN_OP(op_tavrin_set_trigger_enabled);
    TAVRIN_OP(op_tavrin_line_insert);
    TAVRIN_OP(op_tavrin_line_replace);
    TAVRIN_OP(op_tavrin_line_highlight);
    TAVRIN_OP(op_tavrin_line_remove);
    TAVRIN_OP(op_tavrin_insert);
    TAVRIN_OP(op_tavrin_replace);
    TAVRIN_OP(op_tavrin_highlight);
    TAVRIN_OP(op_tavrin_remove);
    TAVRIN_OP(op_tavrin_gag);
    TAVRIN_OP(op_tavrin_get_current_line);
    TAVRIN_OP(op_tavrin_get_current_line_number);
    TAVRIN_OP(op_tavrin_mapper_set_current_location);
    TAVRIN_OP(op_tavrin_capture);
    TAVRIN_OP(op_tavrin_session_reload);
#undef TAVRIN_OP
    ext.init = [=](js_runtime::OpState& state) {
        state.put(id);
        state.put(functions);
        state.put(sender);
        state.put(pending);
        state.put(current);
        state.put(counter);
        state.put(Capture{false});
    };
    return ext;
}

struct OpsFixture {
    SessionId id{3};
    FunctionTable functions = std::make_shared<std::vector<js_runtime::Persistent<v8::Function>>>();
    std::pair<ActionSender, ActionReceiver> queue = action_queue();
    PendingLineOperations pending = std::make_shared<std::vector<line_operation::LineOperation>>();
    CurrentLine current = std::make_shared<std::weak_ptr<const styled_line::StyledLine>>();
    std::shared_ptr<size_t> counter = std::make_shared<size_t>(0);
    std::unique_ptr<js_runtime::Runtime> rt;

    OpsFixture() {
        js_runtime::RuntimeOptions options;
        options.extensions.push_back(session_ops_extension(id, functions, queue.first, pending, current, counter));
        auto made = js_runtime::Runtime::create(std::move(options));
        if (!made) {
            ADD_FAILURE() << made.error().detailed();
            return;
        }
        rt = std::move(*made);
        auto api = rt->execute_script(script_engine::session_api::SCRIPT_NAME, script_engine::session_api::source());
        if (!api) ADD_FAILURE() << api.error().detailed();
    }

    // The completion value as text, or "throws: " and the exception's message.
    std::string eval(const std::string& code) {
        js_runtime::Scope scope(*rt);
        auto value = rt->evaluate("test.js", code);
        if (!value) return "throws: " + value.error().message();
        return js_runtime::to_string(scope.isolate(), scope.context(), *value);
    }

    std::vector<RuntimeAction> actions() {
        std::vector<RuntimeAction> out;
        while (auto action = queue.second.try_recv()) out.push_back(std::move(*action));
        return out;
    }

    std::vector<line_operation::LineOperation> take_pending() { return std::exchange(*pending, {}); }

    bool captured() { return rt->op_state().get<Capture>().value; }
};

}  // namespace script_engine_test
