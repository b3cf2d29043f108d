#pragma once
// A bare runtime with the session ops and the session API script, its op state
// held by the test: queued actions and line operations can be read back.

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/src/session/runtime/script_engine/ops/extension.h"
#include "core/src/session/runtime/script_engine/session_api.h"
#include "platform/js_runtime/src/runtime.h"

namespace script_engine_test {

using namespace tavrin_core::session;
using namespace tavrin_core::session::runtime;
using namespace tavrin_core::session::runtime::script_engine;
using namespace tavrin_core::session::runtime::script_engine::ops;

struct OpsFixture {
    SessionId id{3};
    SharedFunctionTable functions = std::make_shared<FunctionTable>();
    std::pair<ActionSender, ActionReceiver> queue = action_queue();
    PendingLineOperations pending = std::make_shared<std::vector<line_operation::LineOperation>>();
    CurrentLineCell current = std::make_shared<std::weak_ptr<const styled_line::StyledLine>>();
    std::shared_ptr<size_t> counter = std::make_shared<size_t>(0);
    std::unique_ptr<js_runtime::Runtime> rt;

    OpsFixture() {
        js_runtime::RuntimeOptions options;
        options.extensions.push_back(tavrin_ops_extension(OpsState{id, functions, queue.first, pending, current, counter}));
        auto made = js_runtime::Runtime::create(std::move(options));
        if (!made) {
            ADD_FAILURE() << made.error().detailed();
            return;
        }
        rt = std::move(*made);
        auto api = rt->execute_script(kSessionApiScriptName, session_api_script());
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
